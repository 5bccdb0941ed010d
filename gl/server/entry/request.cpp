// A request of the command escape in progress (glsrv.h): its time slice,
// its client record and its context kept for it, and whether a client or
// a context has one.
#include "seams.h"

GLRequestScope::GLRequestScope(GLClient* pgc) : pgc_(pgc), gc_(pgc->gc) {
    ++pgc_->cRequests;
    if (gc_ != nullptr) ++gc_->cRequests;
    __glXRequestBegun();
}

GLRequestScope::~GLRequestScope() {
    __glXRequestDone();
    if (gc_ != nullptr) --gc_->cRequests;
    --pgc_->cRequests;
    vClientRequestsDone(pgc_);
}

BOOL __glXClientBusy(const GLClient* pgc) { return pgc != nullptr && pgc->cRequests != 0; }

BOOL __glXContextBusy(const GLContext* gc) { return gc != nullptr && gc->cRequests != 0; }
