/*
 * Implements a fully connected sigmoid network on the processor: forward pass, one-sample training
 * with momentum, and saving and loading as bytes. Init sizes all arrays and has to come before the
 * rest; Run and RunFloat fill the activations layer by layer, and Train starts from those Run has
 * just left. Serialize and DeserializeNetwork depend on the same order of fields. Changes to the
 * weights end in UploadWeights, the hook through which a derived network refreshes its own copy.
 */
#include "libs/misc/neuralnetwork.h"

#include <cstring>

#include "libs/misc/sigmoidlut.h"
#include "zel/zelhash.h"

namespace
{
// The random start values drawn from this seed are all overwritten from the blob, so it has no
// effect on a loaded network's results.
constexpr int32_t kSeedOfLoadedNetworks = 0x12345678;

// Little-endian writer and bounded reader over the serialised form; the machines this
// system runs on are little-endian, so a value's bytes go as they are.
struct Writer
{
    std::vector<uint8_t> bytes;
    template <class T> void Put(T v)
    {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        std::memcpy(bytes.data() + at, &v, sizeof(T));
    }
};

struct Reader
{
    const uint8_t* data;
    uint64_t size;
    uint64_t at = 0;
    template <class T> bool Get(T& v)
    {
        // The position never passes size, so the subtraction can't wrap. A failed read leaves both
        // v and the position as they were.
        if (size - at < sizeof(T)) return false;
        std::memcpy(&v, data + at, sizeof(T));
        at += sizeof(T);
        return true;
    }
};
} // namespace

void NeuralNetwork::Init(int32_t count, const int32_t* sizes, int32_t seed, double rate, double mom)
{
    InitSigmoidTable(50000, 40.0);
    layerCount = count;
    layerSizes.assign(sizes, sizes + count);
    learningRate = rate;
    momentum = mom;
    activations.assign(static_cast<size_t>(count), {});
    deltas.assign(static_cast<size_t>(count), {});
    weights.assign(static_cast<size_t>(count), {});
    biases.assign(static_cast<size_t>(count), {});
    weightSteps.assign(static_cast<size_t>(count), {});
    biasSteps.assign(static_cast<size_t>(count), {});
    for (int32_t l = 0; l < count; l++)
    {
        const size_t n = static_cast<size_t>(sizes[l]);
        activations[l].assign(n, 0.0);
        if (l == 0) continue;
        const size_t inputs = static_cast<size_t>(sizes[l - 1]);
        deltas[l].assign(n, 0.0);
        biases[l].assign(n, 0.0);
        biasSteps[l].assign(n, 0.0);
        weights[l].assign(n * inputs, 0.0);
        weightSteps[l].assign(n * inputs, 0.0);
    }
    Random random(seed);
    // Each unit draws its weights first and its bias last from one sequence, so another order
    // would give another network for the same seed.
    for (int32_t l = 1; l < count; l++)
    {
        const int32_t inputs = sizes[l - 1];
        for (int32_t j = 0; j < sizes[l]; j++)
        {
            double* w = &weights[l][static_cast<size_t>(j) * static_cast<size_t>(inputs)];
            for (int32_t k = 0; k < inputs; k++)
                w[k] = random.NextDouble(-1, 1);
            biases[l][j] = random.NextDouble(-1, 1);
        }
    }
}

void NeuralNetwork::Forward()
{
    for (int32_t l = 1; l < layerCount; l++)
    {
        const int32_t inputs = layerSizes[l - 1];
        const double* in = activations[l - 1].data();
        double* out = activations[l].data();
        const double* w = weights[l].data();
        for (int32_t j = 0; j < layerSizes[l]; j++, w += inputs)
        {
            double s = biases[l][j];
            for (int32_t k = 0; k < inputs; k++)
                s += in[k] * w[k];
            out[j] = SigmoidLookup(s);
        }
    }
}

// The result points into the last layer's activations: the next run overwrites it and a new Init
// invalidates it.
const double* NeuralNetwork::Run(const double* input)
{
    if (layerCount < 1) return nullptr;
    std::memcpy(activations[0].data(), input, sizeof(double) * static_cast<size_t>(layerSizes[0]));
    Forward();
    return activations[layerCount - 1].data();
}

const double* NeuralNetwork::RunFloat(const float* input)
{
    if (layerCount < 1) return nullptr;
    for (int32_t k = 0; k < layerSizes[0]; k++)
        activations[0][k] = input[k];
    Forward();
    return activations[layerCount - 1].data();
}

void NeuralNetwork::Train(const double* input, const double* target)
{
    if (layerCount < 2) return;
    Run(input);
    const int32_t last = layerCount - 1;
    const std::vector<double>& o = activations[last];
    // With target minus output, steps are added to the weights, not subtracted. For target 1 and
    // output 0.5 the delta is 0.5 * 0.5 * 0.5 = 0.125.
    for (int32_t i = 0; i < layerSizes[last]; i++)
        deltas[last][i] = (target[i] - o[i]) * (1 - o[i]) * o[i];
    // Runs downwards, as each layer needs the deltas above it, and before any weight changes, so
    // all deltas belong to the weights Run used. Index k * n + j is the weight from unit j into
    // unit k of the layer above.
    for (int32_t l = last - 1; l >= 1; l--)
    {
        const int32_t above = layerSizes[l + 1];
        const int32_t n = layerSizes[l];
        for (int32_t j = 0; j < n; j++)
        {
            double s = 0;
            for (int32_t k = 0; k < above; k++)
                s += deltas[l + 1][k] * weights[l + 1][static_cast<size_t>(k) * static_cast<size_t>(n) + j];
            const double h = activations[l][j];
            deltas[l][j] = (1 - h) * h * s;
        }
    }
    // Replays the steps of the previous call before the loop below overwrites them. A stored step
    // of 0.1 with momentum 0.9 moves its weight by 0.09 here.
    for (int32_t l = 1; l <= last; l++)
    {
        std::vector<double>& w = weights[l];
        const std::vector<double>& ws = weightSteps[l];
        for (size_t i = 0; i < w.size(); i++)
            w[i] += momentum * ws[i];
        for (int32_t j = 0; j < layerSizes[l]; j++)
            biases[l][j] += momentum * biasSteps[l][j];
    }
    for (int32_t l = 1; l <= last; l++)
    {
        const int32_t inputs = layerSizes[l - 1];
        const double* in = activations[l - 1].data();
        for (int32_t j = 0; j < layerSizes[l]; j++)
        {
            const double g = learningRate * deltas[l][j];
            double* w = &weights[l][static_cast<size_t>(j) * static_cast<size_t>(inputs)];
            double* ws = &weightSteps[l][static_cast<size_t>(j) * static_cast<size_t>(inputs)];
            for (int32_t k = 0; k < inputs; k++)
            {
                // Only the new gradient step is stored, without the momentum part, so a step is
                // replayed just once, in the next call.
                ws[k] = g * in[k];
                w[k] += ws[k];
            }
            biasSteps[l][j] = g;
            biases[l][j] += g;
        }
    }
    UploadWeights();
}

// Returns the bytes needed, length prefix included, and writes only when out is given, so a call
// with null tells the buffer size. Layer sizes 2 and 1 take 32 bytes of header and 2 * 3 doubles,
// 80 bytes in all, and return 84.
int32_t NeuralNetwork::Serialize(int32_t* out)
{
    Writer w;
    w.Put<int32_t>(1);
    w.Put<int32_t>(layerCount);
    for (int32_t s : layerSizes)
        w.Put<int32_t>(s);
    w.Put<double>(learningRate);
    w.Put<double>(momentum);
    for (int pass = 0; pass < 2; pass++)
    {
        const auto& ws = pass == 0 ? weights : weightSteps;
        const auto& bs = pass == 0 ? biases : biasSteps;
        for (int32_t l = 1; l < layerCount; l++)
        {
            const size_t inputs = static_cast<size_t>(layerSizes[l - 1]);
            for (int32_t j = 0; j < layerSizes[l]; j++)
            {
                for (size_t k = 0; k < inputs; k++)
                    w.Put<double>(ws[l][static_cast<size_t>(j) * inputs + k]);
                w.Put<double>(bs[l][j]);
            }
        }
    }
    const int32_t size = static_cast<int32_t>(w.bytes.size());
    if (out)
    {
        std::memcpy(out, &size, sizeof(size));
        std::memcpy(out + 1, w.bytes.data(), w.bytes.size());
    }
    return size + 4;
}

NeuralNetwork* DeserializeNetwork(const int32_t* blob, NeuralNetworkBase* network)
{
    if (!blob) return nullptr;
    int32_t length = 0;
    std::memcpy(&length, blob, sizeof(length));
    if (length < 0) return nullptr;
    Reader r{reinterpret_cast<const uint8_t*>(blob + 1), static_cast<uint64_t>(length)};
    int32_t version = 0, count = 0;
    if (!r.Get(version) || !r.Get(count) || count < 2 || count > 64) return nullptr;
    std::vector<int32_t> sizes(static_cast<size_t>(count));
    for (int32_t& s : sizes)
        if (!r.Get(s) || s < 1 || s > 65536) return nullptr;
    double rate = 0, mom = 0;
    if (!r.Get(rate) || !r.Get(mom)) return nullptr;
    int32_t extra = 0;
    // Version 2 carries one more int32_t, which is read and dropped.
    if (version == 2 && !r.Get(extra)) return nullptr;
    // Every value is checked to be there before the network is touched.
    uint64_t values = 0;
    for (int32_t l = 1; l < count; l++)
        values += static_cast<uint64_t>(sizes[l]) * (static_cast<uint64_t>(sizes[l - 1]) + 1);
    // Each value is stored twice, once as itself and once as its last step, which makes 16 bytes.
    // Layer sizes 2 and 1 have 3 values and need 48 bytes here.
    if ((r.size - r.at) / 16 < values) return nullptr;

    NeuralNetwork* net = nullptr;
    if (network)
    {
        net = dynamic_cast<NeuralNetwork*>(network);
        if (!net) return nullptr;
    }
    else
        net = new NeuralNetwork();
    // NeuralNetworkOCL overrides Init to create its device buffers too, so this must come before
    // the weights are filled in and uploaded.
    net->Init(count, sizes.data(), kSeedOfLoadedNetworks, rate, mom);
    for (int pass = 0; pass < 2; pass++)
    {
        auto& ws = pass == 0 ? net->weights : net->weightSteps;
        auto& bs = pass == 0 ? net->biases : net->biasSteps;
        for (int32_t l = 1; l < count; l++)
        {
            const size_t inputs = static_cast<size_t>(sizes[l - 1]);
            for (int32_t j = 0; j < sizes[l]; j++)
            {
                // The size check above guarantees that these reads succeed, so their results are
                // ignored.
                for (size_t k = 0; k < inputs; k++)
                    r.Get(ws[l][static_cast<size_t>(j) * inputs + k]);
                r.Get(bs[l][j]);
            }
        }
    }
    net->UploadWeights();
    return net;
}
