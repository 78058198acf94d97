// Test only: a function finish() calls at each named step ("cut", "written", "synced",
// "renamed"), on the finishing thread, so that a test can stop or kill the process there.
// Not for product code.
#pragma once

namespace Mp4FinisherTestHook {

using StepHook = void (*)(const char* step);
void setStepHook(StepHook hook);

} // namespace Mp4FinisherTestHook
