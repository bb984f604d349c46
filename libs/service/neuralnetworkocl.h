// What the network service needs of the networks it drives: the network interface, and the
// list of the process's device networks. The networks themselves live with the neural
// subsystem; the service uses only their batch slots (GetBatchCapacity, GetMaxBatch as the
// optimal batch, the buffers and their stride, RunBatch, the counts and the two batch setters).
#pragma once

#include "libs/service/neuralnetworkbase.h"
#include "zel/ptrlist.h"

// The process's OpenCL networks, one per usable device; the list does not own them.
class OCLNetworkPool : public RefList<NeuralNetworkBase>
{
};
