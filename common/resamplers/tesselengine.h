// The Tessel classic engine: an edge-adaptive enlarger that works band by band on packed
// 8-bit pixels. Per destination pixel it samples the source with a Lanczos-3 and a cubic
// B-spline kernel, blends the two by the local edge strength and then steepens transitions
// with an S-curve inside the local minimum-maximum envelope of the source. Staircase edges
// can be smoothed by line templates before the interpolation (anti-aliasing), and gradient
// noise scaled by the local detail can be added afterwards. A source reduced horizontally is
// sampled with plain cubic Lagrange interpolation instead.
//
// Pixels are packed 32-bit words, channel j in bits 8j to 8j + 7; channels at or above the
// channel count are kept 0 in every map. All weights are fixed point with 16384 as 1.
//
// The thread that runs the engine reads and writes every row, loads every band and makes every
// abort test, in the order of a plain row-by-row pass. Helper threads only compute: the rows
// of a band's maps and the pixels of the destination rows that share a band, each of them
// written by one thread alone, so the result does not depend on how many there are.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One line template: width x height weights, row by row, placed with its anchor on a pixel.
struct PatternTemplate
{
    int32_t width = 0, height = 0;
    int32_t anchorX = 0, anchorY = 0;
    std::vector<int32_t> weights;

    int32_t At(int32_t x, int32_t y) const { return weights[size_t(y) * size_t(width) + size_t(x)]; }
    PatternTemplate Mirror() const;
    // A quarter turn: column x, row y goes to column y, row width - 1 - x.
    PatternTemplate Rotate() const;
};

// The staircase detectors and their smoothers, six levels of growing line length.
struct AntiAliasPatternSet
{
    static constexpr int kLevels = 6;
    struct Level
    {
        int32_t count = 0;
        std::vector<PatternTemplate> detectors;
        std::vector<PatternTemplate> smoothers;
        int32_t threshold = 0;
    };
    Level levels[kLevels];
};

struct GradientEntry
{
    int64_t x, y;
};

// Unit vectors for the gradient noise of the artificial detail.
struct GradientTable
{
    static constexpr int32_t kSize = 4051;
    GradientEntry entries[kSize];
};

// What one run uses besides its parameters; made per run by CreateTesselTables.
struct TesselTables
{
    GradientTable gradients;
    AntiAliasPatternSet patterns;
};

// The gradient table is drawn from a generator with a fixed seed, so that a job gives the
// same pixels every time it runs.
TesselTables* CreateTesselTables();
void FreeTesselTables(TesselTables* tables);

void BuildAntiAliasPatterns(AntiAliasPatternSet& set);
void BuildGradientTable(GradientTable& table);

// The engine's view of a job: geometry and strengths in, rows through the virtual calls.
class TesselParams
{
public:
    TesselParams() = default;
    TesselParams(const TesselParams&) = delete;
    TesselParams& operator=(const TesselParams&) = delete;
    virtual ~TesselParams() = default;

    int32_t channels = 3;
    float sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    int32_t destX = 0, destY = 0, destWidth = 0, destHeight = 0;
    float envelopeFactor = 0.22f;
    float gradientWeight = 0.7f;
    float laplacianWeight = 0.4f;
    bool antiAliasing = false;
    int32_t detail = 0; // 0 to 40
    // In: destination rows already present. Out: destination rows finished.
    int32_t startRow = 0;
    // Read by the progress timer on another thread while the run writes them. Counted in
    // 64 bits: a destination of more than 2^31 pixels would wrap a 32-bit count.
    std::atomic<int64_t> progressDone{0};
    std::atomic<int64_t> progressTotal{0};
    std::atomic<float> outputProgress{0};
    const TesselTables* tables = nullptr;

    virtual void SetSourceWindow(int32_t x0, int32_t y0, int32_t width, int32_t height) = 0;
    // Window row r into width packed pixels; false stops the run.
    virtual bool ReadRow(int32_t r, uint32_t* out) = 0;
    // Destination row r (0 is the rectangle's first) of destination-width packed pixels; false
    // stops the run.
    virtual bool WriteRow(int32_t r, const uint32_t* pixels) = 0;
    virtual bool IsAborted() { return false; }
};

class TesselWorkers;

class TesselEngine
{
public:
    enum
    {
        kModeTessel = 4
    };
    enum BandFlags
    {
        kBandEdges = 1,
        kBandEnvelope = 2,
        kBandAntiAlias = 4,
        kBandPyramid = 8
    };

    explicit TesselEngine(TesselParams* params);
    ~TesselEngine();
    TesselEngine(const TesselEngine&) = delete;
    TesselEngine& operator=(const TesselEngine&) = delete;

    void Init();
    void Run(int mode);
    int32_t GetAborted() const { return aborted; }

    // For tests: the sizes and tables chosen by Init.
    int32_t GetBandWidth() const { return bandWidth; }
    int32_t GetBandHeight() const { return bandHeight; }
    int32_t GetPhaseCount() const { return phaseCount; }
    int32_t GetPhaseBits() const { return phaseBits; }
    const std::vector<int32_t>& GetCone() const { return cone; }
    const int32_t* LanczosWeights(int32_t phase) const { return &lanczos[size_t(phase) * 6]; }
    const int32_t* BSplineWeights(int32_t phase) const { return &bspline[size_t(phase) * 4]; }
    const int32_t* LagrangeWeights(int32_t phase) const { return &lagrange[size_t(phase) * 4]; }
    const std::vector<int32_t>& GetSCurve() const { return scurve; }
    bool SamplesCubic() const { return cubicSampler; }
    // One row of a map after the last band load, for tests: 0 pixel band, 1 minimum, 2 maximum,
    // 3 edges, 4 anti-aliased band.
    const uint32_t* MapRow(int map, int32_t row) const;

    static uint32_t ShapeWithinEnvelope(uint32_t v, uint32_t lo, uint32_t hi, uint32_t e, int32_t channels,
                                        const int32_t* scurve, int32_t phaseBits);
    int32_t GradientNoise(int64_t x, int64_t y) const;

private:
    void LoadBand(int64_t top, int64_t bottom, int flags);
    void ComputeEdges(int32_t r);
    // checkAbort: the abort tests of the row are made here (else by the thread that shares the
    // rows out).
    void AntiAliasRow(int32_t r, bool checkAbort);
    bool MatchAntiAliasPattern(int level, int32_t index, int32_t channel, int32_t x, int32_t y) const;
    // The cells of a detector with positive and with negative weights, as offsets in the pixel
    // band from the pixel under its anchor.
    struct DetectorCells
    {
        std::vector<int32_t> positive, negative;
    };
    std::vector<DetectorCells> detectorCells[6];
    int32_t Correlate(const PatternTemplate& t, int32_t channel, int32_t x, int32_t y,
                      const std::vector<uint32_t>& map) const;
    void ComputeEnvelope(int32_t r);
    void BuildPyramid();
    uint32_t Interpolate(const uint32_t* map, int32_t mapWidth, int32_t x, int32_t y, const int32_t* wx,
                         const int32_t* wy, int n) const;

public:
    // The products of one row's vertical weights with the horizontal weights of each phase,
    // made when a phase first comes up in the row and laid out for the vector sums. One per
    // kernel and map that a row samples; a sampler of its own for every thread that samples.
    struct PairWeights
    {
        const int32_t* table = nullptr; // horizontal weights, taps per phase
        const int32_t* wy = nullptr;
        int taps = 4;
        int stride = 0;
        uint32_t generation = 1;
        std::vector<int16_t> data;
        std::vector<uint32_t> stamp;

        void Init(const int32_t* weights, int n, int32_t phases);
        void NewRow(const int32_t* vertical)
        {
            wy = vertical;
            ++generation;
        }
        // Makes the products of the phase for the current row once.
        const int16_t* Get(int32_t phase);
        // Products already made for the current row.
        const int16_t* Made(int32_t phase) const { return &data[size_t(phase) * size_t(stride)]; }
    };
    // The parts of the gradient noise that depend on the row alone.
    struct NoiseRow
    {
        int64_t fy = 0, gy = 0, sy = 0;
        uint32_t hy = 0;
    };
    // What the vector path needs for one row, made on the calling thread before the row's
    // pixels are shared out, so that the threads computing them only read it.
    struct RowSampler
    {
        PairWeights bspline, lanczos, lagrange, level[3];
        // The phases the columns take; they are the same in every row.
        std::vector<int32_t> phases, levelPhases[3];
        int32_t levelTop[3] = {0, 0, 0};
        NoiseRow noise[3];
    };
    void InitSampler(RowSampler& sampler, const std::vector<int64_t>& columns) const;
    void PrepareRow(RowSampler& sampler, int64_t y) const;
    NoiseRow MakeNoiseRow(int64_t y) const;
    int32_t GradientNoiseAt(const NoiseRow& row, int64_t x) const;
    // For tests: whether the vector sums may be used, and how many threads compute (0: one per
    // processor for large images). The results are the same either way.
    static void SetVectorPathEnabled(bool on);
    static void SetMaxThreads(int n);
    // The threads a run of that many destination pixels computes on, the calling one included.
    static int ThreadCount(int64_t pixels);

private:
    uint32_t SampleTessel(int64_t x, int64_t y) const;
    uint32_t SampleCubic(int64_t x, int64_t y) const;
    uint32_t AddDetailNoise(uint32_t pixel, int64_t x, int64_t y) const;
    uint32_t BlendAndShape(uint32_t l, uint32_t b, uint32_t lo, uint32_t hi, uint32_t e) const;
    uint32_t AddNoise(uint32_t pixel, int64_t x, int64_t y, const uint32_t* detail) const;
    void SampleRow(const RowSampler& sampler, int64_t y, const std::vector<int64_t>& columns, uint32_t* row,
                   int32_t first, int32_t last) const;
#if defined(__x86_64__)
    void SampleRowVector(const RowSampler& sampler, int64_t y, const std::vector<int64_t>& columns,
                         uint32_t* row, int32_t first, int32_t last) const;
#endif

    TesselParams* p;
    std::vector<uint32_t> minimum, maximum, edges, pixels;
    std::vector<uint32_t> antiAliased;
    const std::vector<uint32_t>* sampleSource = &pixels;
    std::vector<uint32_t> level[3];
    int32_t levelWidth[3] = {0, 0, 0}, levelHeight[3] = {0, 0, 0};
    int32_t bandWidth = 0, bandHeight = 0;
    int64_t bandStart = 0;
    bool bandLoaded = false;
    int32_t windowX0 = 0, windowY0 = 0, windowHeight = 0;
    int32_t phaseCount = 128, phaseBits = 7, phaseMask = 127;
    // Exact in 32 bits: every weight is at most about 2^14 in magnitude.
    std::vector<int32_t> lagrange, bspline, lanczos, scurve, cone;
    bool cubicSampler = false;
    int64_t gradientWeight = 0, laplacianWeight = 0, envelopeWeight = 0;
    int32_t aborted = 0;
    int64_t noiseScaleX = 0, noiseScaleY = 0;
    bool vectorPath = false;
    // Helpers for the pure computation of a band's rows and of a row's pixels; everything that
    // reads or writes rows or asks the job stays on the calling thread.
    std::unique_ptr<TesselWorkers> workers;
    void ForRows(int32_t first, int32_t last, const std::function<void(int32_t)>& fn);

    // Positions in the detail levels, with the phase bits of the band's positions.
    int64_t LevelColumn(int i, int64_t x) const
    {
        return int64_t(levelWidth[i]) * (x - int64_t(uint64_t(int64_t(windowX0)) << phaseBits)) / bandWidth;
    }
    int64_t LevelRow(int i, int64_t y) const
    {
        return int64_t(levelHeight[i]) * (y - int64_t(uint64_t(bandStart) << phaseBits)) / bandHeight;
    }
};

// Init, Run (mode) and the engine's end; the method always passes kModeTessel.
void RunTesselEngine(TesselParams* params, int mode);
