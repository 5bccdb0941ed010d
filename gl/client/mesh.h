// glEvalMesh1 and glEvalMesh2 (mesh.cpp): one EvalMesh command for a mesh
// the server evaluates in one request (GLXEvalMeshFits); a larger one as GL
// defines it, each of its primitives between Begin and End with its grid
// points sent as runs (X_GLrop_EvalRunZYD), in GL's order. The half is
// handed over before the mesh and whenever its runs would evaluate more
// than one mesh may, so that every request stays within that work and the
// server's lock is free between them. Between glBegin and glEnd, and for a
// mode GL does not know, the command goes as it is and the server answers
// it.
#pragma once

#include "clt.h"
#include "glentries.h"

void CltEvalMesh1(GLenum mode, GLint i1, GLint i2);
void CltEvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2);
