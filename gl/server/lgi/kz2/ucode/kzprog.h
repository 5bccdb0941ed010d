// Building render programs into the program record (shared/records/program.h):
// starting a build, placing pids, constants and instructions, finishing the
// program into its packet image, and the generator's trace.
#pragma once

#include "kzuinstr.h"
#include "platform/kernel.h"
#include "shared/records/program.h"

// --- building ---------------------------------------------------------------------------
// Clears the record for a new build: every count 0, the constants and spare
// words KZ_UNPLACED, the header and dataAttr as given.
void kzStartProgram(kzRenderProg* prog, ULONG header, ULONG dataAttr);

// Places a pid at the end of the pid list and answers its position. A pid
// above 0xFFFE is reported ("fixing up bogus pid %xh, line %d!?!\n", with the
// caller's line) and replaced by pidDefault. Beyond the list's room nothing
// is written but the count still grows, so the program is refused when it is
// finished.
ULONG kzPlacePid(kzRenderProg* prog, ULONG pid, ULONG pidDefault, int line = __builtin_LINE());
// The pid at position n of a program being built or finished (a finished
// program with an odd count answers 0 for the half word after its last).
ULONG kzPidAt(const kzRenderProg* prog, ULONG n);

// Stores the value of a constant register (KZU_constant_0 .. 7) and counts it.
void kzPlaceConstant(kzRenderProg* prog, ULONG reg, ULONG value);

// Appends one instruction word; the trace switch prints it as "adding
// instruction %x at %s %d\n" with the source and line given. Beyond the
// record's room nothing is written but the count still grows, so the
// program is refused when it is finished.
void _kzuEmit(kzRenderProg* prog, ULONG word, const char* source, int line);

// An emitter's writer: appends words ORed with the caller's bits, traced
// with the emitter's source name and the line that placed them.
struct kzuWriter {
    kzRenderProg* prog;
    ULONG bits;
    const char* source;
    void operator()(ULONG word, int line = __builtin_LINE()) const { _kzuEmit(prog, word | bits, source, line); }
};

// Finishes a built program: refuses it (valid 0, answer 0) when it holds
// more than 31 instructions or 14 pids, when its image would not fit, or
// when the register allocator had to give one register to two live values
// (kzAllocConflict); otherwise puts the instruction and pid-word counts
// into the header, turns the pid count into the words they fill, writes the
// packet image with the two unit flags, and answers 1. The valid word is the
// caller's to set.
ULONG kzSerialiseProgram(kzRenderProg* prog, ULONG flag66, ULONG flag67);

// --- the generator trace ------------------------------------------------------------------
// The process-wide trace switch: off at start; a successful build switches
// it off.
extern ULONG gkzTrace;
// Prints a finished program (kzSerialiseProgram) on the debugger: its dataAttr, constants
// format, header, pids, instructions (each with its disassembly), clip
// words, constants and trailing words.
void kzTraceProgram(const kzRenderProg* prog);
