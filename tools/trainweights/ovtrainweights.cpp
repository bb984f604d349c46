// ov-train-weights: trains the built-in enlargement network from photographs and writes it as
// the compiled-in blob. Run by hand once (never by the build); seeded and deterministic for
// a given manifest, photo folder and thread count.
//
//   ov-train-weights --manifest FILE --photos ROOT --out-cpp FILE [--out-bin FILE]
//                    [--threads N] [--epochs N] [--positions N]
//
// The manifest lists "package version path sha256 role" (role train or heldout), paths
// relative to ROOT. Training pairs are made as the filter uses the network: luminance H of the
// photo, L its 2 x 2 means; every 7 x 7 window of L that is not flat is normalised as the
// filter normalises it, and the target is r = clamp((t - c + 1) / 2, 0, 1), t the normalised
// top-left sub-pixel H(2x, 2y) and c the normalised centre. Mirrors give the other three
// sub-pixels and transposes double them. Prints the held-out PSNR of the predicted sub-pixels
// beside that of repeating the centre.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/init.h>

#include "formats/codecregistry.h"
#include "formats/standardcodecs.h"
#include "libs/misc/neuralnetwork.h"
#include "libs/misc/neuralwindow.h"
#include "libs/misc/sigmoidlut.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"
#include "zel/zelhash.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace nw = neuralwindow;

namespace
{
// Neurons per layer: the 7 x 7 window, five hidden layers and one output. The first number must
// equal nw::kCount, because Accumulate and Predict fill the input layer with that many values.
// This makes 49 * 24 + 4 * 24 * 24 + 24 = 3504 weights and 121 biases.
const int32_t kSizes[] = {49, 24, 24, 24, 24, 24, 1};
// Must match the length of kSizes. The input counts as layer 0 and has no weights, which is why
// the loops over weights start at 1.
constexpr int kLayers = 7;

struct Entry
{
    std::string package, version, path, sha, role;
};

// Luminance is stored row by row without padding, in the range 0 to 1. The hash covers the decoded
// samples, so the same picture in two file formats can still be recognised if both decode alike.
struct Photo
{
    int w = 0, h = 0;
    std::vector<double> lum; // H
    uint64_t pixelHash = 0;
};

// Fails for a file that cannot be opened or decoded, and for a side under 32 pixels. That limit
// also protects MakePairs, which needs more than 6 columns and rows in the halved image.
bool LoadPhoto(FileSys& fs, const std::string& path, Photo& p)
{
    ZelFile* file = fs.OpenRead(wxString::FromUTF8(path.c_str()));
    if (!file) return false;
    std::unique_ptr<ZelImage> img(LoadImageFromFile(file, PixelFormat(kPixelRgb48)));
    file->Close();
    if (!img || img->width < 32 || img->height < 32) return false;
    p.w = static_cast<int>(img->width);
    p.h = static_cast<int>(img->height);
    p.lum.resize(static_cast<size_t>(p.w) * p.h);
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < p.h; y++)
    {
        // Rows are found through the stride, since they may be padded; the hash below takes in the
        // samples alone, not the padding.
        const uint16_t* row = reinterpret_cast<const uint16_t*>(img->data + static_cast<int64_t>(y) * img->stride);
        for (int x = 0; x < p.w; x++)
        {
            // Samples lie in the order blue, green, red. The three weights add up to 1, so full
            // white gives 65535 / 65535 = 1.
            const double b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            p.lum[static_cast<size_t>(y) * p.w + x] = (0.299 * r + 0.587 * g + 0.114 * b) / 65535;
            for (int c = 0; c < 3; c++)
                hash = (hash ^ row[3 * x + c]) * 1099511628211ull;
        }
    }
    p.pixelHash = hash;
    return true;
}

// One training pair: the normalised window and its target.
struct Sample
{
    float in[nw::kCount];
    float target;
};

// Adds the eight pairs of the window of L centred on (x, y); false for a flat window.
bool AddPairs(const Photo& p, const std::vector<double>& low, int lw, int x, int y, std::vector<Sample>& out)
{
    // The window reaches 3 cells to each side, so x and y must keep that distance from the edges
    // of L; nothing here checks it. For x = 3 the columns are 0 to 6.
    double w[nw::kCount];
    for (int r = 0; r < nw::kSide; r++)
        for (int c = 0; c < nw::kSide; c++)
            w[r * nw::kSide + c] = low[static_cast<size_t>(y - 3 + r) * lw + (x - 3 + c)];
    nw::Scale s;
    if (!nw::Measure(w, s)) return false;
    nw::Normalise(w, s);
    // Read once before the mirroring, which is enough because the middle cell of an odd-sided
    // window stays in place under every mirror.
    const double centre = w[nw::kCentre];
    auto H = [&](int hx, int hy) { return p.lum[static_cast<size_t>(hy) * p.w + hx]; };
    // k = 0 as is (top-left), 1 mirrored left-right (top-right), 2 then top-bottom
    // (bottom-right), 3 then left-right again (bottom-left).
    const double targets[4] = {H(2 * x, 2 * y), H(2 * x + 1, 2 * y), H(2 * x + 1, 2 * y + 1), H(2 * x, 2 * y + 1)};
    for (int k = 0; k < 4; k++)
    {
        // The mirrors add up in w, so the passes must run in this order. After each one,
        // targets[k] lies where the top-left sub-pixel would be, and the network has just that one
        // position to learn.
        if (k == 1 || k == 3) nw::MirrorX(w);
        if (k == 2) nw::MirrorY(w);
        // The target goes through the scale measured on the window, so both share one range. A
        // difference from the centre of -1 to 1 becomes 0 to 1, which a sigmoid output can reach:
        // t = 0.7 and centre 0.5 give 0.6, while a difference of 1.4 is cut to 1.
        double t = s.Apply(targets[k]);
        double r = (t - centre + 1) / 2;
        r = r < 0 ? 0 : r > 1 ? 1 : r;
        double tw[nw::kCount];
        nw::Transpose(w, tw);
        // Transposing leaves the top-left sub-pixel top-left, so both windows share a target. They
        // are pushed next to each other because HeldOutPsnr reads them as a couple.
        Sample a, b;
        for (int i = 0; i < nw::kCount; i++)
        {
            a.in[i] = static_cast<float>(w[i]);
            b.in[i] = static_cast<float>(tw[i]);
        }
        a.target = b.target = static_cast<float>(r);
        out.push_back(a);
        out.push_back(b);
    }
    return true;
}

// Adds eight samples for each accepted window. Positions are drawn independently, so the same one
// may come up twice.
void MakePairs(const Photo& p, int positions, uint32_t seed, std::vector<Sample>& out)
{
    // An odd last column or row is dropped, which keeps 2x + 1 and 2y + 1 inside the photo.
    const int lw = p.w / 2, lh = p.h / 2;
    std::vector<double> low(static_cast<size_t>(lw) * lh);
    for (int y = 0; y < lh; y++)
        for (int x = 0; x < lw; x++)
            low[static_cast<size_t>(y) * lw + x] =
                (p.lum[static_cast<size_t>(2 * y) * p.w + 2 * x] + p.lum[static_cast<size_t>(2 * y) * p.w + 2 * x + 1] +
                 p.lum[static_cast<size_t>(2 * y + 1) * p.w + 2 * x] +
                 p.lum[static_cast<size_t>(2 * y + 1) * p.w + 2 * x + 1]) /
                4;
    Random random(static_cast<int>(seed));
    int made = 0;
    // Flat windows do not count as made, so the number of tries is capped: 3000 positions allow
    // 12000 draws, and a photo that is mostly sky yields fewer samples instead of looping forever.
    for (int tries = 0; made < positions && tries < positions * 4; tries++)
    {
        // For the smallest photo lw is 16, so the draw is from 10 values and x runs from 3 to 12,
        // with the window inside columns 0 to 15.
        const int x = 3 + static_cast<int>(random.Next(static_cast<uint32_t>(lw - 6)));
        const int y = 3 + static_cast<int>(random.Next(static_cast<uint32_t>(lh - 6)));
        if (AddPairs(p, low, lw, x, y, out)) made++;
    }
}

// The network as flat arrays for batched training with Adam.
struct Model
{
    // Index 0 stays empty so that l means the same layer here as in kSizes.
    std::vector<std::vector<double>> w, b; // w[l][j * in + k]
};

// Has the shape of the model. It serves both as the gradient sum of one worker and as the store
// for the two Adam moments, which leave loss alone.
struct Grad
{
    std::vector<std::vector<double>> w, b;
    double loss = 0;
    void Reset(const Model& m)
    {
        w.resize(m.w.size());
        b.resize(m.b.size());
        for (size_t l = 0; l < m.w.size(); l++)
        {
            w[l].assign(m.w[l].size(), 0.0);
            b[l].assign(m.b[l].size(), 0.0);
        }
        loss = 0;
    }
};

// Reads from the shared table, so InitSigmoidTable has to run before any training or prediction.
double Sigmoid(double s)
{
    return SigmoidLookup(s);
}

// Runs each sample forward, then carries its error back, and adds the gradients to g without
// clearing them; g must have been Reset to the shape of m. The model is only read, so several
// threads may share it as long as each has its own g.
void Accumulate(const Model& m, const Sample* samples, int count, Grad& g)
{
    std::vector<std::vector<double>> act(kLayers), delta(kLayers);
    for (int l = 0; l < kLayers; l++)
    {
        act[l].resize(static_cast<size_t>(kSizes[l]));
        delta[l].resize(static_cast<size_t>(kSizes[l]));
    }
    for (int n = 0; n < count; n++)
    {
        const Sample& s = samples[n];
        for (int k = 0; k < nw::kCount; k++)
            act[0][k] = s.in[k];
        for (int l = 1; l < kLayers; l++)
        {
            const int in = kSizes[l - 1];
            for (int j = 0; j < kSizes[l]; j++)
            {
                const double* wj = &m.w[l][static_cast<size_t>(j) * in];
                double sum = m.b[l][j];
                for (int k = 0; k < in; k++)
                    sum += act[l - 1][k] * wj[k];
                act[l][j] = Sigmoid(sum);
            }
        }
        const double o = act[kLayers - 1][0];
        const double e = o - s.target;
        // The loss sums e * e, while the delta leaves out the factor 2 of its derivative, so the
        // gradient is that of half the loss. With o = 0.6 and a target of 0.5, e is 0.1 and the
        // delta 0.1 * 0.6 * 0.4 = 0.024.
        g.loss += e * e;
        delta[kLayers - 1][0] = e * o * (1 - o);
        // Goes from the last hidden layer down, as each delta needs those of the layer above. The
        // weights leading out of neuron j sit in column j of the next layer's matrix, hence the
        // step of kSizes[l].
        for (int l = kLayers - 2; l >= 1; l--)
            for (int j = 0; j < kSizes[l]; j++)
            {
                double sum = 0;
                for (int k = 0; k < kSizes[l + 1]; k++)
                    sum += delta[l + 1][k] * m.w[l + 1][static_cast<size_t>(k) * kSizes[l] + j];
                const double h = act[l][j];
                delta[l][j] = sum * h * (1 - h);
            }
        for (int l = 1; l < kLayers; l++)
        {
            const int in = kSizes[l - 1];
            for (int j = 0; j < kSizes[l]; j++)
            {
                // The gradient of a weight is the delta of its target neuron times the activation
                // of its source; a bias acts like a weight whose source is always 1.
                const double d = delta[l][j];
                double* gw = &g.w[l][static_cast<size_t>(j) * in];
                for (int k = 0; k < in; k++)
                    gw[k] += d * act[l - 1][k];
                g.b[l][j] += d;
            }
        }
    }
}

// Handles one share of a batch. It borrows the model and the samples, which must stay unchanged
// until Wait returns, and collects into its own grad, so no lock is needed.
class GradientWorker : public ZelThread
{
public:
    const Model* model = nullptr;
    const Sample* samples = nullptr;
    int count = 0;
    Grad grad;
    GradientWorker() : ZelThread("trainworker") {}
    void Run() override { Accumulate(*model, samples, count, grad); }
};

// The forward pass of Accumulate for a single window, keeping just the current layer. The weight
// order must stay the same in both.
double Predict(const Model& m, const double* in)
{
    std::vector<double> a(in, in + nw::kCount), next;
    for (int l = 1; l < kLayers; l++)
    {
        const int n = kSizes[l - 1];
        next.assign(static_cast<size_t>(kSizes[l]), 0.0);
        for (int j = 0; j < kSizes[l]; j++)
        {
            double s = m.b[l][j];
            for (int k = 0; k < n; k++)
                s += a[k] * m.w[l][static_cast<size_t>(j) * n + k];
            next[j] = Sigmoid(s);
        }
        a.swap(next);
    }
    return a[0];
}

// PSNR of the sub-pixels that the model predicts (the filter's pass-0 formula) on held-out
// pairs, beside that of repeating the centre; on the 0..1 scale of the un-normalised values.
void HeldOutPsnr(const Model& m, const std::vector<Sample>& pairs, double& model, double& flat)
{
    double em = 0, ef = 0;
    size_t n = 0;
    double w[nw::kCount], tw[nw::kCount];
    // Pairs come in (window, transposed window) order with the same target.
    for (size_t i = 0; i + 1 < pairs.size(); i += 2, n++)
    {
        for (int k = 0; k < nw::kCount; k++)
        {
            w[k] = pairs[i].in[k];
            tw[k] = pairs[i + 1].in[k];
        }
        // Turns the target formula round: t = 2r + centre - 1. Each of the two predictions
        // estimates r, so their sum stands for 2r. With centre 0.5 and both predictions 0.6, d =
        // 1.2 - 0.5 = 0.7. Repeating the centre corresponds to c + 1.
        const double c = w[nw::kCentre] - 1;
        const double d = Predict(m, w) + Predict(m, tw) + c;
        const double t = 2 * pairs[i].target + c; // the clamped target's own sub-pixel
        em += (d - t) * (d - t);
        ef += (c + 1 - t) * (c + 1 - t);
    }
    // Normalised units are at most the window's range; the figure compares the two fairly.
    model = n ? 10 * std::log10(static_cast<double>(n) / em) : 0;
    // n / ef is one over the mean squared error, which with a peak of 1 gives the PSNR directly:
    // an error of 0.001 is 30 dB. Without pairs the result is 0, not a division by zero.
    flat = n ? 10 * std::log10(static_cast<double>(n) / ef) : 0;
}

bool WriteBlob(NeuralNetwork& net, const std::string& cppPath, const std::string& binPath)
{
    // The first call, without a buffer, just asks for the size. The buffer is made of int32_t to
    // be aligned for the second call and is rounded up, so 10 bytes take 3 elements; the output
    // below still stops at size.
    const int32_t size = net.Serialize(nullptr);
    std::vector<int32_t> blob(static_cast<size_t>(size + 3) / 4);
    net.Serialize(blob.data());
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(blob.data());
    if (!binPath.empty())
    {
        std::ofstream bin(binPath, std::ios::binary);
        bin.write(reinterpret_cast<const char*>(bytes), size);
    }
    std::ofstream out(cppPath);
    if (!out) return false;
    out << "// The built-in enlargement network, written by tools/trainweights (ov-train-weights).\n"
           "#include \"libs/misc/neuralnetwork.h\"\n\n"
           "alignas(8) const unsigned char kBuiltinNetworkBlob["
        << size << "] = {\n";
    for (int32_t i = 0; i < size; i++)
    {
        // The longest text is "255," with its zero, 5 characters.
        char buf[8];
        std::snprintf(buf, sizeof buf, "%u,", bytes[i]);
        out << buf << ((i % 24 == 23) ? "\n" : "");
    }
    out << "};\nconst uint32_t kBuiltinNetworkBlobSize = " << size << ";\n";
    return static_cast<bool>(out);
}

int Usage()
{
    std::fprintf(stderr, "usage: ov-train-weights --manifest FILE --photos ROOT --out-cpp FILE [--out-bin FILE]\n"
                         "                        [--threads N] [--epochs N] [--positions N]\n");
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::string manifest, root, outCpp, outBin;
    // Threads and positions are raised to at least 1, as the batch is divided by the number of
    // threads. Zero epochs are allowed and write the starting weights untrained.
    int threads = 4, epochs = 6, positions = 3000;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string a = argv[i];
        if (a == "--manifest") manifest = argv[i + 1];
        else if (a == "--photos") root = argv[i + 1];
        else if (a == "--out-cpp") outCpp = argv[i + 1];
        else if (a == "--out-bin") outBin = argv[i + 1];
        else if (a == "--threads") threads = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--epochs") epochs = std::max(0, std::atoi(argv[i + 1]));
        else if (a == "--positions") positions = std::max(1, std::atoi(argv[i + 1]));
        else return Usage();
    }
    if (manifest.empty() || root.empty() || outCpp.empty()) return Usage();

    wxInitializer toolkit;
    RegisterStandardCodecs();
    std::unique_ptr<FileSys> fs(wxZelFileSys::Create());
    // Fills the table behind Sigmoid before the first worker or prediction reads it.
    InitSigmoidTable(50000, 40.0);

    std::vector<Entry> entries;
    {
        std::ifstream in(manifest);
        std::string line;
        while (std::getline(in, line))
        {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream ls(line);
            Entry e;
            // A line with fewer than five fields is passed over silently.
            if (ls >> e.package >> e.version >> e.path >> e.sha >> e.role) entries.push_back(e);
        }
    }
    // Held-out photos first, so that a training file with the same pixels is left out.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.role == "heldout" && b.role != "heldout"; });
    std::vector<uint64_t> heldHashes;
    std::vector<Sample> train, held;
    uint32_t seed = 0x0DD0F00D;
    for (const Entry& e : entries)
    {
        Photo p;
        // One unreadable photo ends the run, since a network trained on fewer photos would differ
        // without notice.
        if (!LoadPhoto(*fs, root + "/" + e.path, p))
        {
            std::fprintf(stderr, "cannot read %s\n", e.path.c_str());
            return 2;
        }
        // Advances for every photo, even one that is then left out, so a photo's windows depend on
        // its place in the sorted list. The stable sort keeps the manifest order within each group
        // and with it the result.
        seed = seed * 1664525u + 1013904223u;
        if (e.role == "heldout")
        {
            heldHashes.push_back(p.pixelHash);
            MakePairs(p, positions / 2, seed, held);
        }
        else if (std::find(heldHashes.begin(), heldHashes.end(), p.pixelHash) != heldHashes.end())
            std::printf("left out (held-out pixels): %s\n", e.path.c_str());
        else
            MakePairs(p, positions, seed, train);
    }
    std::printf("%zu training pairs, %zu held-out pairs\n", train.size(), held.size());
    std::fflush(stdout);

    // Deterministic shuffle.
    Random shuffle(0x5EED);
    // Fisher-Yates from the end: position i - 1 swaps with one of the first i. Samples of one
    // photo lie together until here, and batches would otherwise see one photo at a time. The
    // held-out list must not be shuffled, as HeldOutPsnr relies on its couples.
    for (size_t i = train.size(); i > 1; i--)
        std::swap(train[i - 1], train[shuffle.Next(static_cast<uint32_t>(i))]);

    NeuralNetwork net;
    // Gives net its layer sizes for the output. The training works on m, whose weights and biases
    // replace those of net at the end.
    net.Init(kLayers, kSizes, 0x12345678, 0.3, 0.1);
    // Start from scaled uniform draws: the plain draws in -1..1 saturate five sigmoid layers.
    Model m;
    m.w.resize(kLayers);
    m.b.resize(kLayers);
    Random init(0x1A2B3C4D);
    for (int l = 1; l < kLayers; l++)
    {
        // The Glorot range for sigmoid layers, narrower the more neurons a layer connects: about
        // 1.15 for 49 to 24 and 1.41 for 24 to 24.
        const double a = 4 * std::sqrt(6.0 / (kSizes[l - 1] + kSizes[l]));
        m.w[l].resize(static_cast<size_t>(kSizes[l]) * kSizes[l - 1]);
        m.b[l].assign(static_cast<size_t>(kSizes[l]), 0.0);
        for (double& v : m.w[l])
            v = init.NextDouble(-a, a);
    }
    Grad mw, vw; // Adam moments
    mw.Reset(m);
    vw.Reset(m);
    const int batch = 256;
    const double beta1 = 0.9, beta2 = 0.999, eps = 1e-8;
    // Counts full batches only: 1000 samples make 3 batches an epoch, and the last 232 go unused.
    // With fewer than 256 samples steps is 0, but then the loop that divides by it has no pass.
    const size_t steps = epochs * (train.size() / batch);
    size_t step = 0;
    std::vector<std::unique_ptr<GradientWorker>> workers;
    for (int e = 0; e < epochs; e++)
    {
        double loss = 0;
        for (size_t at = 0; at + batch <= train.size(); at += batch)
        {
            // The last worker takes the remainder: 3 threads get 85, 85 and 86. With more than 256
            // threads the share is 0 and the last one does the whole batch.
            const int share = batch / threads;
            workers.clear();
            for (int t = 0; t < threads; t++)
            {
                auto w = std::make_unique<GradientWorker>();
                w->model = &m;
                w->samples = &train[at + static_cast<size_t>(t) * share];
                w->count = t == threads - 1 ? batch - share * (threads - 1) : share;
                w->grad.Reset(m);
                workers.push_back(std::move(w));
            }
            for (auto& w : workers)
                w->Start();
            // All workers must be done before the update below, which changes the weights they
            // read.
            for (auto& w : workers)
                w->Wait();
            step++;
            // A half cosine from nearly 3e-3 at the start, through 1.505e-3 half way, down to 1e-5
            // when step reaches steps.
            const double lr = 1e-5 + (3e-3 - 1e-5) * 0.5 * (1 + std::cos(M_PI * static_cast<double>(step) / steps));
            // The moments start at zero and are too small at first; these divisors correct that.
            // At step 1 they are 0.1 and 0.001, which gives back g and g * g, so the first move is
            // about lr in size. Step is raised beforehand because 0 would make both divisors zero.
            const double c1 = 1 - std::pow(beta1, static_cast<double>(step));
            const double c2 = 1 - std::pow(beta2, static_cast<double>(step));
            for (int l = 1; l < kLayers; l++)
                for (int part = 0; part < 2; part++)
                {
                    std::vector<double>& p = part ? m.b[l] : m.w[l];
                    std::vector<double>& m1 = part ? mw.b[l] : mw.w[l];
                    std::vector<double>& m2 = part ? vw.b[l] : vw.w[l];
                    for (size_t i = 0; i < p.size(); i++)
                    {
                        // Adds the workers' sums in a fixed order. Floating-point sums depend on
                        // the grouping, so another thread count may give slightly different
                        // weights.
                        double g = 0;
                        for (auto& w : workers)
                            g += (part ? w->grad.b[l][i] : w->grad.w[l][i]);
                        g /= batch;
                        m1[i] = beta1 * m1[i] + (1 - beta1) * g;
                        m2[i] = beta2 * m2[i] + (1 - beta2) * g * g;
                        p[i] -= lr * (m1[i] / c1) / (std::sqrt(m2[i] / c2) + eps);
                    }
                }
            for (auto& w : workers)
                loss += w->grad.loss;
        }
        double pm = 0, pf = 0;
        // The held-out figure is for the log alone: it neither stops the training nor picks an
        // epoch, and the weights written are those after the last one.
        HeldOutPsnr(m, held, pm, pf);
        std::printf("epoch %d: training MSE %.6g, held-out PSNR %.3f dB (centre repeated %.3f dB)\n", e + 1,
                    loss / static_cast<double>(train.size()), pm, pf);
        std::fflush(stdout);
    }
    for (int l = 1; l < kLayers; l++)
    {
        net.weights[l] = m.w[l];
        net.biases[l] = m.b[l];
    }
    // A run that fails here returns 3, while 2 means an unreadable photo and 1 bad arguments.
    if (!WriteBlob(net, outCpp, outBin))
    {
        std::fprintf(stderr, "cannot write %s\n", outCpp.c_str());
        return 3;
    }
    std::printf("wrote %s (%d bytes)\n", outCpp.c_str(), net.Serialize(nullptr));
    return 0;
}
