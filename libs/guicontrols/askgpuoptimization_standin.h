// STAND-IN until the GPU speed check is built: the question whether to optimise the GPU
// settings. It answers false, as the real question does when no device needs a benchmark.
// When the speed check lands, this file pair goes and the method view includes its header.
#pragma once

class wxWindow;

bool AskGpuOptimization(wxWindow* parent);
