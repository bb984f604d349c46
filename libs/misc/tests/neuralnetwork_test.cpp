/*
 * Tests the processor-side network from the bottom up: the shared sigmoid table, then the
 * network's arithmetic, then the blob it loads from. The arithmetic tests recompute draws, sums
 * and gradient steps from the network's public weights, biases, steps and activations. Many
 * compare exactly, so the order of additions is pinned as well. The blob tests load, rewrite or
 * damage copies of the built-in bytes. The table belongs to the whole process and its first build
 * wins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "libs/misc/neuralnetwork.h"
#include "libs/misc/sigmoidlut.h"
#include "zel/zelhash.h"
#include "zel/zelthread.h"

namespace
{
std::vector<uint8_t> BuiltinBytes()
{
    return std::vector<uint8_t>(kBuiltinNetworkBlob, kBuiltinNetworkBlob + kBuiltinNetworkBlobSize);
}

std::vector<int32_t> Words(const std::vector<uint8_t>& bytes)
{
    // Copies into int32 storage so the loader gets aligned words. The count rounds up and adds a
    // zero word: 58056 bytes give 14514 + 1 words.
    std::vector<int32_t> w((bytes.size() + 3) / 4 + 1, 0);
    std::memcpy(w.data(), bytes.data(), bytes.size());
    return w;
}

int32_t ReadInt(const uint8_t* p)
{
    int32_t v;
    // Copying the bytes keeps the read valid at offsets that are not aligned for the type.
    std::memcpy(&v, p, 4);
    return v;
}

double ReadDouble(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
} // namespace

TEST(SigmoidTable, ValuesAtCentreSymmetryAndBeyondRange)
{
    InitSigmoidTable(50000, 40.0);
    EXPECT_EQ(SigmoidLookup(0), 0.5);
    for (double x : {0.0004, 0.3, 1.0, 2.71828, 7.5, 19.9999, 39.9})
    {
        EXPECT_DOUBLE_EQ(SigmoidLookup(-x), 1 - SigmoidLookup(x)) << x;
        EXPECT_NEAR(SigmoidLookup(x), 1 / (1 + std::exp(-x)), 1e-7) << x;
    }
    // The edge itself counts as beyond the range. The exact sigmoid of -40 is about 4e-18, so an
    // exact 0 shows the cut-off at work. A value like 1e300 fits no integer index, so the range
    // has to be checked before one is computed.
    for (double x : {40.0, 40.0001, 1e6, 1e300})
    {
        EXPECT_EQ(SigmoidLookup(x), 1.0) << x;
        EXPECT_EQ(SigmoidLookup(-x), 0.0) << x;
    }
    // Later calls keep the first table whatever they ask for.
    InitSigmoidTable(10, 1.0);
    EXPECT_EQ(SigmoidLookup(5.0), SigmoidLookup(5.0));
    // Had the second call rebuilt the table with range 1, 5.0 would lie beyond it and give exactly
    // 1.
    EXPECT_LT(SigmoidLookup(5.0), 1.0);
}

namespace
{
class TableBuilder : public ZelThread
{
public:
    // No sigmoid is negative, so -1 left here means the thread never reached its lookup.
    double seen = -1;
    TableBuilder() : ZelThread("sigmoidtest") {}
    void Run() override
    {
        InitSigmoidTable(50000, 40.0);
        seen = SigmoidLookup(1.5);
    }
};
} // namespace

// Each test case runs in a process of its own, so this is the table's first build.
TEST(SigmoidTable, FirstBuildFromTwoThreads)
{
    TableBuilder a, b;
    ASSERT_EQ(a.Start(), 0);
    ASSERT_EQ(b.Start(), 0);
    // Waiting starts after both threads are running, so their two builds can overlap.
    a.Wait();
    b.Wait();
    EXPECT_NEAR(a.seen, 1 / (1 + std::exp(-1.5)), 1e-7);
    EXPECT_EQ(a.seen, b.seen);
}

TEST(NeuralNetwork, SumsBeyondFortyGiveExactlyZeroOrOne)
{
    NeuralNetwork net;
    const int32_t sizes[] = {2, 1};
    net.Init(2, sizes, 7, 0.3, 0.1);
    // Unit weights and a zero bias make the neuron's sum simply a + b: 20 + 20.5 = 40.5 gives 1,
    // and -25 - 15.5 = -40.5 gives 0. The inputs are exact as floats too, so Run and RunFloat see
    // the same sum.
    net.weights[1] = {1.0, 1.0};
    net.biases[1] = {0.0};
    struct Case
    {
        double a, b, expected;
    } cases[] = {{20.0, 20.5, 1.0}, {-25.0, -15.5, 0.0}, {1e5, 0, 1.0}, {-40.0, 0, 0.0}, {40.0, 0, 1.0}};
    for (const Case& c : cases)
    {
        const double in[] = {c.a, c.b};
        EXPECT_EQ(net.Run(in)[0], c.expected) << c.a << " " << c.b;
        const float fin[] = {static_cast<float>(c.a), static_cast<float>(c.b)};
        EXPECT_EQ(net.RunFloat(fin)[0], c.expected) << c.a << " " << c.b;
    }
}

TEST(NeuralNetwork, SeededInitDrawsWeightsThenBiasInOrder)
{
    const int32_t sizes[] = {3, 2, 1};
    NeuralNetwork a, b, c;
    a.Init(3, sizes, 1234, 0.3, 0.1);
    b.Init(3, sizes, 1234, 0.3, 0.1);
    c.Init(3, sizes, 1235, 0.3, 0.1);
    Random random(1234);
    // Replays the generator in the order Init must use: for each neuron its incoming weights, then
    // its bias. Sizes 3, 2, 1 take 2 * (3 + 1) + (2 + 1) = 11 draws. One draw out of place would
    // shift those after it and change what a seed produces.
    for (int l = 1; l < 3; l++)
        for (int j = 0; j < sizes[l]; j++)
        {
            for (int k = 0; k < sizes[l - 1]; k++)
                EXPECT_EQ(a.weights[l][static_cast<size_t>(j * sizes[l - 1] + k)], random.NextDouble(-1, 1));
            EXPECT_EQ(a.biases[l][static_cast<size_t>(j)], random.NextDouble(-1, 1));
        }
    EXPECT_EQ(a.weights, b.weights);
    EXPECT_EQ(a.biases, b.biases);
    EXPECT_NE(a.weights, c.weights);
    EXPECT_EQ(a.GetInputCount(), 3);
    EXPECT_EQ(a.GetOutputCount(), 1);
}

TEST(NeuralNetwork, RunIsSigmoidOfBiasPlusWeightedSum)
{
    const int32_t sizes[] = {3, 2, 1};
    NeuralNetwork net;
    net.Init(3, sizes, 99, 0.3, 0.1);
    const double in[] = {0.25, -0.5, 0.75};
    double hidden[2];
    for (int j = 0; j < 2; j++)
    {
        // Starts from the bias and adds in input order, since floating-point sums depend on order
        // and the final comparison is exact.
        double s = net.biases[1][j];
        for (int k = 0; k < 3; k++)
            s += in[k] * net.weights[1][static_cast<size_t>(j * 3 + k)];
        hidden[j] = SigmoidLookup(s);
    }
    double s = net.biases[2][0];
    for (int k = 0; k < 2; k++)
        s += hidden[k] * net.weights[2][static_cast<size_t>(k)];
    EXPECT_EQ(net.Run(in)[0], SigmoidLookup(s));
}

TEST(NeuralNetwork, TwoLayerNetworkTrainsTowardItsTargets)
{
    const int32_t sizes[] = {2, 1};
    NeuralNetwork net;
    net.Init(2, sizes, 5, 0.5, 0.1);
    const double inputs[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    const double targets[4] = {0.1, 0.9, 0.9, 0.9}; // a soft OR, which one layer can learn
    auto loss = [&] {
        double e = 0;
        for (int i = 0; i < 4; i++)
        {
            const double d = net.Run(inputs[i])[0] - targets[i];
            e += d * d;
        }
        return e;
    };
    const double before = loss();
    for (int epoch = 0; epoch < 2000; epoch++)
        for (int i = 0; i < 4; i++)
            net.Train(inputs[i], &targets[i]);
    EXPECT_LT(loss(), before / 10);
    // 0.01 over four squared errors is a typical error of 0.05 per target.
    EXPECT_LT(loss(), 0.01);
    // The stored steps are the plain gradient steps of the last call.
    EXPECT_NE(net.biasSteps[1][0], 0.0);
}

TEST(NeuralNetwork, DeepNetworkTrainStepMatchesHandComputedGradient)
{
    const int32_t sizes[] = {2, 2, 1};
    NeuralNetwork net;
    net.Init(3, sizes, 11, 0.4, 0.25);
    const double in[] = {0.3, 0.8}, target[] = {0.2};
    // A first call leaves steps; the second shows momentum and the new step.
    net.Train(in, target);
    const auto w = net.weights;
    const auto b = net.biases;
    const auto ws = net.weightSteps;
    const auto bs = net.biasSteps;
    // The first Train changed the weights, so this run brings the activations in line with the
    // copies in w and b.
    net.Run(in);
    const std::vector<double> h = net.activations[1];
    const double o = net.activations[2][0];
    // The error is target minus output, which is why the steps below are added to the weights.
    const double dOut = (target[0] - o) * (1 - o) * o;
    double dHidden[2];
    // The output error goes back through the weights as they were before the second step, hence w
    // and not net.weights.
    for (int j = 0; j < 2; j++)
        dHidden[j] = (1 - h[j]) * h[j] * dOut * w[2][static_cast<size_t>(j)];
    net.Train(in, target);
    for (int j = 0; j < 2; j++)
    {
        const double g = 0.4 * dHidden[j];
        for (int k = 0; k < 2; k++)
        {
            const size_t i = static_cast<size_t>(j * 2 + k);
            // The stored step leaves out the momentum share. The weight moves by 0.25 of the
            // previous step plus this one, so momentum reaches back a single call.
            EXPECT_DOUBLE_EQ(net.weightSteps[1][i], g * in[k]);
            EXPECT_DOUBLE_EQ(net.weights[1][i], w[1][i] + 0.25 * ws[1][i] + g * in[k]);
        }
        EXPECT_DOUBLE_EQ(net.biases[1][j], b[1][j] + 0.25 * bs[1][j] + g);
        EXPECT_DOUBLE_EQ(net.weights[2][static_cast<size_t>(j)],
                         w[2][static_cast<size_t>(j)] + 0.25 * ws[2][static_cast<size_t>(j)] + 0.4 * dOut * h[j]);
    }
}

TEST(BuiltinNetwork, HeaderAndRoundTripGiveTheIdenticalBlob)
{
    const std::vector<uint8_t> bytes = BuiltinBytes();
    // The size follows from the layers. The header takes 4 + 4 + 4 + 7 * 4 + 16 = 56 bytes.
    // Weights and biases number 49 * 24 + 24 = 1200, then 4 * (24 * 24 + 24) = 2400, then 25, so
    // 3625 doubles or 29000 bytes. The steps take as many again: 56 + 58000 = 58056. The length
    // word does not count itself, hence 58052.
    ASSERT_EQ(bytes.size(), 58056u);
    const uint8_t* p = bytes.data();
    EXPECT_EQ(ReadInt(p), 58052);
    EXPECT_EQ(ReadInt(p + 4), 1);
    EXPECT_EQ(ReadInt(p + 8), 7);
    const int32_t sizes[] = {49, 24, 24, 24, 24, 24, 1};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(ReadInt(p + 12 + 4 * i), sizes[i]);
    EXPECT_EQ(ReadDouble(p + 40), 0.3);
    EXPECT_EQ(ReadDouble(p + 48), 0.1);

    std::vector<int32_t> words = Words(bytes);
    NeuralNetwork* net = DeserializeNetwork(words.data(), nullptr);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->GetInputCount(), 49);
    EXPECT_EQ(net->GetOutputCount(), 1);
    // With a null target Serialize just answers the size, so a caller can allocate before the
    // second call.
    ASSERT_EQ(net->Serialize(nullptr), 58056);
    std::vector<int32_t> out(58056 / 4);
    EXPECT_EQ(net->Serialize(out.data()), 58056);
    EXPECT_EQ(std::memcmp(out.data(), bytes.data(), bytes.size()), 0);
    delete net;
}

TEST(BuiltinNetwork, VersionTwoWithItsExtraWordLoadsTheSameNetwork)
{
    const std::vector<uint8_t> v1 = BuiltinBytes();
    // Version 2: the header is followed by one more int32 before the weights.
    const size_t header = 4 + 4 + 4 + 4 * 7 + 16;
    std::vector<uint8_t> v2(v1.begin(), v1.begin() + static_cast<long>(header));
    const int32_t extra = 0x7EADBEEF;
    v2.insert(v2.end(), reinterpret_cast<const uint8_t*>(&extra), reinterpret_cast<const uint8_t*>(&extra) + 4);
    v2.insert(v2.end(), v1.begin() + static_cast<long>(header), v1.end());
    // One word more than version 1: 58052 + 4. The length and version words are patched last, over
    // the copied header.
    const int32_t length = 58056, version = 2;
    std::memcpy(v2.data(), &length, 4);
    std::memcpy(v2.data() + 4, &version, 4);

    std::vector<int32_t> w1 = Words(v1), w2 = Words(v2);
    NeuralNetwork given;
    NeuralNetwork* a = DeserializeNetwork(w1.data(), nullptr);
    // Given a network, the loader fills and returns it; given null, it makes one that the caller
    // deletes.
    NeuralNetwork* b = DeserializeNetwork(w2.data(), &given);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(b, &given);
    EXPECT_EQ(a->layerSizes, b->layerSizes);
    EXPECT_EQ(a->weights, b->weights);
    EXPECT_EQ(a->biases, b->biases);
    EXPECT_EQ(a->weightSteps, b->weightSteps);
    EXPECT_EQ(a->learningRate, b->learningRate);
    EXPECT_EQ(a->momentum, b->momentum);
    delete a;
}

TEST(BuiltinNetwork, MalformedBlobsAreRefusedAndLeaveTheGivenNetworkAlone)
{
    const std::vector<uint8_t> good = BuiltinBytes();
    struct Case
    {
        const char* what;
        size_t keep;      // bytes of the blob kept (length word included), 0 all
        int32_t layers;   // 0 leaves the layer count
        int32_t size0;    // 0 leaves the first layer size
        int32_t length;   // -1: the bytes kept minus the length word
    } cases[] = {
        {"no bytes after the length", 4, 0, 0, -1},
        {"header cut inside the sizes", 20, 0, 0, -1},
        {"header cut before momentum", 50, 0, 0, -1},
        {"weights cut short", 30000, 0, 0, -1},
        {"steps missing their last double", 58048, 0, 0, -1},
        {"one layer", 0, 1, 0, -1},
        {"65 layers", 0, 65, 0, -1},
        {"negative layer count", 0, -3, 0, -1},
        {"layer of size 0", 0, 0, -7, -1},
        {"layer too large", 0, 0, 65537, -1},
        {"negative length", 0, 0, 0, -5},
    };
    for (const Case& c : cases)
    {
        const size_t keep = c.keep ? c.keep : good.size();
        // An exactly sized heap block, so ASan sees any read past the kept bytes.
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(keep));
        // The length word is made to agree with the bytes kept, so a cut blob has to be refused
        // for what its contents need.
        int32_t length = c.length == -1 ? static_cast<int32_t>(keep - 4) : c.length;
        std::memcpy(bytes.data(), &length, 4);
        if (c.layers && keep >= 12) std::memcpy(bytes.data() + 8, &c.layers, 4);
        // 0 already means "leave the size", so -7 is the marker for writing a zero size.
        if (c.size0 == -7 && keep >= 16) std::memset(bytes.data() + 12, 0, 4);
        if (c.size0 > 0 && keep >= 16) std::memcpy(bytes.data() + 12, &c.size0, 4);
        int32_t* blob = static_cast<int32_t*>(std::malloc(keep));
        std::memcpy(blob, bytes.data(), keep);
        NeuralNetwork given;
        EXPECT_EQ(DeserializeNetwork(blob, &given), nullptr) << c.what;
        // Still 0 layers: a refusal must come before the given network is changed.
        EXPECT_EQ(given.layerCount, 0) << c.what;
        EXPECT_EQ(DeserializeNetwork(blob, nullptr), nullptr) << c.what;
        std::free(blob);
    }
}
