/*
 * Keeps one process-wide, non-owning feedback pointer that any thread may set or read atomically.
 */
#include "Project/ProjectFeedback.h"

#include <atomic>

namespace project {

namespace {
std::atomic<IProjectFeedback*> g_feedback{nullptr};
}

void SetProjectFeedback(IProjectFeedback* feedback)
{
    g_feedback = feedback;
}

IProjectFeedback* ProjectFeedback()
{
    return g_feedback;
}

} // namespace project
