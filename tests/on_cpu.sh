#!/bin/sh
# Runs a test program on the one processor CTest gave its test, when CTest
# was given a list of the machine's processors (--resource-spec-file; see
# scripts/test.sh), or as it is otherwise. An application waits for its
# flush worker by yielding in a loop; confined to one processor the waiting
# thread hands that processor to its own worker, where floating between
# processors it takes turns with other tests' threads instead.
case "${CTEST_RESOURCE_GROUP_0_CPUS:-}" in
  id:*)
    cpu=${CTEST_RESOURCE_GROUP_0_CPUS#id:}
    exec taskset -c "${cpu%%,*}" "$@"
    ;;
esac
exec "$@"
