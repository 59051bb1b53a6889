#include "engine/server/engine_seams.h"

namespace {
CEngineSeams g_seams;
}

void SetEngineSeams(const CEngineSeams& seams) { g_seams = seams; }

const CEngineSeams& GetEngineSeams() { return g_seams; }
