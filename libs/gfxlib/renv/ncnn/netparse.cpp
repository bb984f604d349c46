/*
 * Turns a network's text, and then its weight bytes, into one NetGraph in two passes that must run
 * in that order. The text pass checks the magic and the counts, then takes one line per layer:
 * blob names become indices, parameters go into a ParamDict, and Configure turns them into checked
 * layer fields. With the layers in place, InferChannels works out the blobs' channel counts. The
 * weight pass walks the same layers in the same order and takes its read sizes from their fields.
 * Either pass stops at the first fault with false and a message, and the graph then keeps what was
 * stored up to that point.
 */
#include "libs/gfxlib/renv/ncnn/netgraph.h"

#include "libs/gfxlib/renv/ncnn/mat.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace ncnn
{

namespace
{

// Ceilings for the two counts on the text's second line; a larger count is refused before the
// layer loop starts.
constexpr int kMaxLayers = 1 << 16;
constexpr int kMaxBlobs = 1 << 17;
// The message in NextLine spells this limit out as 256, so the two have to change together.
constexpr size_t kMaxToken = 256;
// An array is a single token, so kMaxToken bites first: after the 7 characters of "-23300=" there
// is room for a three-digit length and 123 one-digit values. Raising this limit alone lets no
// longer array in.
constexpr int kMaxArray = 1 << 16;

// Declared apart from its body because GCC takes the attribute on a declaration only; with it the
// compiler checks the arguments against the format string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf cuts the text at 511 characters and still ends it with a NUL, so a long layer name
    // shortens the message but cannot overrun buf.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Splits the text into whitespace-separated tokens line by line, never past its end.
class TextReader
{
public:
    TextReader(const char* text, size_t size) : p_(text), end_(text + size)
    {
        // A NUL inside the given size becomes the end of the text. The text need not end in one,
        // as end_ stops the scan otherwise. memchr needs a real pointer, which is why ParseNetText
        // turns null away first.
        const void* nul = std::memchr(text, 0, size);
        if (nul) end_ = static_cast<const char*>(nul);
    }

    // The tokens of the next line that has any; false at the end of the text.
    bool NextLine(std::vector<std::string>& tokens, std::string& error)
    {
        tokens.clear();
        // Goes round again while a line gave no tokens, so blank lines are skipped. False
        // therefore means either the end of the text, with error untouched, or an overlong word,
        // with error set; callers tell the two apart by error.
        while (p_ < end_ && tokens.empty())
        {
            while (p_ < end_ && *p_ != '\n')
            {
                while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r'))
                    p_++;
                const char* start = p_;
                while (p_ < end_ && *p_ != ' ' && *p_ != '\t' && *p_ != '\r' && *p_ != '\n')
                    p_++;
                // Spaces before a line end leave an empty span here, which must not become a
                // token.
                if (p_ > start)
                {
                    if (static_cast<size_t>(p_ - start) > kMaxToken)
                    {
                        error = "model text: a word is longer than 256 characters";
                        return false;
                    }
                    tokens.emplace_back(start, p_);
                }
            }
            if (p_ < end_) p_++; // the line end
        }
        return !tokens.empty();
    }

private:
    const char* p_;
    const char* end_;
};

// Accepts a whole decimal number that fits an int32, and leaves out alone otherwise. The empty
// check is needed because strtol stops at once on "" and the end test would then pass it as 0.
bool ParseInt(const std::string& s, int& out)
{
    if (s.empty()) return false;
    errno = 0;
    char* e = nullptr;
    const long v = std::strtol(s.c_str(), &e, 10);
    // The end test refuses trailing characters, as in "12x". The range test matters where long has
    // 64 bits, since strtol then reports no error for 3000000000.
    if (errno != 0 || *e != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseFloat(const std::string& s, float& out)
{
    if (s.empty()) return false;
    errno = 0;
    char* e = nullptr;
    const float v = std::strtof(s.c_str(), &e);
    // Only a range error counts as a failure here; words such as "nan" and "inf" are valid input
    // to strtof and come through as those values.
    if (errno == ERANGE || *e != 0) return false;
    out = v;
    return true;
}

// Decides by spelling whether a value is stored as float or int: "3" is an int, while "3.0" and
// "1e3" are floats.
bool IsFloatText(const std::string& s)
{
    return s.find_first_of(".eE") != std::string::npos || s.find("nan") != std::string::npos ||
           s.find("inf") != std::string::npos;
}

// Handles one "key=value" token. Keys from 0 to kMaxId - 1 hold a single number; keys of -23300
// and below hold an array whose first number is its length. Keys in between are refused.
bool ParseParam(const std::string& token, ParamDict& pd, std::string& error)
{
    const size_t eq = token.find('=');
    int key = 0;
    if (eq == std::string::npos || !ParseInt(token.substr(0, eq), key))
    {
        error = "bad parameter \"" + token + "\"";
        return false;
    }
    const std::string value = token.substr(eq + 1);
    if (key <= -23300)
    {
        // Maps an array key to its id: -23310 gives 10, so "-23310=2,0.1,0.2" stores two values
        // under id 10.
        const int id = -key - 23300;
        if (id >= ParamDict::kMaxId)
        {
            error = "parameter id out of range in \"" + token + "\"";
            return false;
        }
        // Without a comma the whole value is the length, so "-23300=0" is an empty array: pos
        // starts at npos, the loop does not run and the check after it passes.
        const size_t comma = value.find(',');
        int n = 0;
        if (!ParseInt(value.substr(0, comma), n) || n < 0 || n > kMaxArray)
        {
            error = "bad array length in \"" + token + "\"";
            return false;
        }
        std::vector<float> items;
        // pos stays on the comma before the next item, or is npos once the last item is taken. For
        // "2,0.1,0.2" it goes 1, 5, npos. Reaching npos early means too few values, and a comma
        // left at the end means too many.
        size_t pos = comma;
        for (int k = 0; k < n; k++)
        {
            if (pos == std::string::npos)
            {
                error = "array \"" + token + "\" has fewer values than it says";
                return false;
            }
            const size_t next = value.find(',', pos + 1);
            const std::string item =
                value.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
            float f = 0.f;
            int i = 0;
            // An empty item, as in "2,1,", counts as integer text and fails in ParseInt.
            if (IsFloatText(item) ? !ParseFloat(item, f) : !ParseInt(item, i))
            {
                error = "bad array value in \"" + token + "\"";
                return false;
            }
            // Arrays are held as float throughout, so integer items are converted and those beyond
            // 2^24 may be rounded.
            items.push_back(IsFloatText(item) ? f : static_cast<float>(i));
            pos = next;
        }
        if (pos != std::string::npos)
        {
            error = "array \"" + token + "\" has more values than it says";
            return false;
        }
        pd.set(id, items);
        return true;
    }
    if (key < 0 || key >= ParamDict::kMaxId)
    {
        error = "parameter id out of range in \"" + token + "\"";
        return false;
    }
    if (IsFloatText(value))
    {
        float f = 0.f;
        if (!ParseFloat(value, f))
        {
            error = "bad value in \"" + token + "\"";
            return false;
        }
        pd.set(key, f);
    }
    else
    {
        int i = 0;
        if (!ParseInt(value, i))
        {
            error = "bad value in \"" + token + "\"";
            return false;
        }
        pd.set(key, i);
    }
    return true;
}

bool KindOf(const std::string& type, LayerKind& kind)
{
    // Type names must match exactly, capitals included. A new kind needs an entry here and a case
    // in both Configure and InferChannels, whose switches have no default to catch it.
    static const std::map<std::string, LayerKind> kinds = {
        {"Input", LayerKind::Input},     {"Split", LayerKind::Split},
        {"Concat", LayerKind::Concat},   {"Convolution", LayerKind::Convolution},
        {"PReLU", LayerKind::PReLU},     {"PixelShuffle", LayerKind::PixelShuffle},
        {"Eltwise", LayerKind::Eltwise}, {"BinaryOp", LayerKind::BinaryOp},
        {"Interp", LayerKind::Interp},
    };
    auto it = kinds.find(type);
    if (it == kinds.end()) return false;
    kind = it->second;
    return true;
}

// Reads the layer's parameters into its fields and checks what this library can run.
bool Configure(GraphLayer& L, std::string& error)
{
    const ParamDict& pd = L.pd;
    const size_t nb = L.bottoms.size(), nt = L.tops.size();
    // Always returns false, so a case can set the message and leave in one statement.
    auto fail = [&](const std::string& what)
    {
        error = L.type + " " + L.name + ": " + what;
        return false;
    };
    switch (L.kind)
    {
    case LayerKind::Input:
        if (nb != 0 || nt != 1) return fail("needs no input and one output");
        break;
    case LayerKind::Split:
        if (nb != 1 || nt < 1) return fail("needs one input and at least one output");
        break;
    case LayerKind::Concat:
        if (nb < 1 || nt != 1) return fail("needs inputs and one output");
        if (pd.get(0, 0) != 0) return fail("only joins channels (axis 0)");
        break;
    case LayerKind::Convolution:
    {
        if (nb != 1 || nt != 1) return fail("needs one input and one output");
        L.num_output = pd.get(0, 0);
        L.kernel = pd.get(1, 0);
        L.pad = pd.get(4, 0);
        L.bias_term = pd.get(5, 0);
        L.weight_data_size = pd.get(6, 0);
        L.activation = pd.get(9, 0);
        if (L.num_output <= 0 || L.num_output > 65536) return fail("bad number of outputs");
        // The second side falls back to the first when the text omits it, so only an explicit,
        // different value is refused. The padding check below treats its other sides in the same
        // way.
        if (L.kernel <= 0 || L.kernel > 15 || pd.get(11, L.kernel) != L.kernel)
            return fail("only square kernels of 1 to 15 are supported");
        if (pd.get(2, 1) != 1 || pd.get(12, 1) != 1 || pd.get(3, 1) != 1 || pd.get(13, 1) != 1)
            return fail("only stride 1 and dilation 1 are supported");
        if (L.pad < 0 || L.pad > L.kernel || pd.get(14, L.pad) != L.pad || pd.get(15, L.pad) != L.pad ||
            pd.get(16, L.pad) != L.pad)
            return fail("only an equal padding on all sides is supported");
        if (L.bias_term != 0 && L.bias_term != 1) return fail("bad bias flag");
        if (pd.get(8, 0) != 0) return fail("quantized weights are not supported");
        // The text gives no input channel count, so it is derived from the weight count. With 64
        // outputs and 3x3 kernels, one input channel takes 64 * 9 = 576 weights, and 1728 weights
        // mean 3 input channels. A remainder shows that the numbers do not belong together.
        const int64_t perInput = static_cast<int64_t>(L.num_output) * L.kernel * L.kernel;
        if (L.weight_data_size <= 0 || L.weight_data_size % perInput != 0)
            return fail(Format("weight count %d does not match %d outputs with %dx%d kernels",
                               L.weight_data_size, L.num_output, L.kernel, L.kernel));
        L.in_channels = static_cast<int>(L.weight_data_size / perInput);
        if (L.activation == 2)
        {
            const std::vector<float> a = pd.get(10, std::vector<float>());
            // A leaky ReLU given without a slope gets 0, which makes it act as a plain ReLU.
            L.activation_slope = a.empty() ? 0.f : a[0];
        }
        else if (L.activation != 0 && L.activation != 1)
            return fail(Format("activation %d is not supported", L.activation));
        break;
    }
    case LayerKind::PReLU:
        if (nb != 1 || nt != 1) return fail("needs one input and one output");
        L.num_slope = pd.get(0, 0);
        if (L.num_slope <= 0 || L.num_slope > 65536) return fail("bad number of slopes");
        break;
    case LayerKind::PixelShuffle:
        if (nb != 1 || nt != 1) return fail("needs one input and one output");
        L.upscale = pd.get(0, 1);
        if (L.upscale < 1 || L.upscale > 16 || pd.get(1, 0) != 0) return fail("bad factor or mode");
        break;
    case LayerKind::Eltwise:
        if (nb < 2 || nt != 1) return fail("needs at least two inputs and one output");
        if (pd.get(0, 1) != 1) return fail("only the sum is supported");
        L.coeffs = pd.get(1, std::vector<float>());
        // An empty list is kept empty and stands for a factor of 1 on each input.
        if (!L.coeffs.empty() && L.coeffs.size() != nb) return fail("needs one coefficient per input");
        break;
    case LayerKind::BinaryOp:
        if (nb != 2 || nt != 1) return fail("needs two inputs and one output");
        if (pd.get(0, 0) != 0 || pd.get(1, 0) != 0)
            return fail("only the addition of two blobs is supported");
        break;
    case LayerKind::Interp:
        if (nb != 1 || nt != 1) return fail("needs one input and one output");
        L.resize_type = pd.get(0, 0);
        L.height_scale = pd.get(1, 1.f);
        L.width_scale = pd.get(2, 1.f);
        if (L.resize_type != 1 && L.resize_type != 3)
            return fail(Format("resize type %d is not supported", L.resize_type));
        // Written as a negated range so that NaN, which fails every comparison and can come from
        // the text, is refused too.
        if (!(L.height_scale > 0.f && L.height_scale <= 64.f && L.width_scale > 0.f && L.width_scale <= 64.f))
            return fail("bad scale");
        if (pd.get(3, 0) != 0 || pd.get(4, 0) != 0) return fail("output sizes are not supported");
        break;
    }
    return true;
}

// Channel counts flow from the convolutions' weight counts; the input's count is taken from
// its first reader that fixes one, and stays open (checked when the network runs) otherwise. Split outputs
// share their input's count through the root map.
bool InferChannels(NetGraph& g, std::string& error)
{
    // Each blob starts as its own root; a Split points its outputs at the root of its input.
    std::vector<int> root(g.blobs.size());
    for (size_t i = 0; i < root.size(); i++)
        root[i] = static_cast<int>(i);
    // Gives a reference to the root's count, so a count set through one Split output is at once
    // seen through its siblings and the Split's input.
    auto ch = [&](int b) -> int& { return g.blobs[root[b]].channels; };
    for (GraphLayer& L : g.layers)
    {
        auto fail = [&](const std::string& what)
        {
            error = L.type + " " + L.name + ": " + what;
            return false;
        };
        switch (L.kind)
        {
        case LayerKind::Input:
            if (L.pd.get(2, 0) > 0) ch(L.tops[0]) = L.pd.get(2, 0);
            break;
        case LayerKind::Split:
            // Copies the input's root rather than the input's index. Layers come in reading order,
            // so that root is already final, and a Split of a Split still resolves in one step.
            for (int t : L.tops)
                root[t] = root[L.bottoms[0]];
            break;
        case LayerKind::Concat:
        {
            int sum = 0;
            for (int b : L.bottoms)
                sum = (sum < 0 || ch(b) <= 0) ? -1 : sum + ch(b);
            ch(L.tops[0]) = sum;
            break;
        }
        case LayerKind::Convolution:
            // An open count is fixed by the weights, and a known one has to agree with them.
            // Filling it in reaches the blob and its Split relatives; layers already passed are
            // not visited again.
            if (ch(L.bottoms[0]) <= 0)
                ch(L.bottoms[0]) = L.in_channels;
            else if (ch(L.bottoms[0]) != L.in_channels)
                return fail(Format("weight count %d does not match %d outputs x %d input channels x %dx%d",
                                   L.weight_data_size, L.num_output, ch(L.bottoms[0]), L.kernel, L.kernel));
            ch(L.tops[0]) = L.num_output;
            break;
        case LayerKind::PReLU:
            // Several slopes fix an open channel count, one slope each. A single slope fits any
            // count and says nothing about it, so the count may stay open.
            if (ch(L.bottoms[0]) <= 0 && L.num_slope > 1) ch(L.bottoms[0]) = L.num_slope;
            if (L.num_slope != 1 && L.num_slope != ch(L.bottoms[0]))
                return fail(Format("%d slopes for %d channels", L.num_slope, ch(L.bottoms[0])));
            ch(L.tops[0]) = ch(L.bottoms[0]);
            break;
        case LayerKind::PixelShuffle:
            if (ch(L.bottoms[0]) > 0 && ch(L.bottoms[0]) % (L.upscale * L.upscale) != 0)
                return fail(
                    Format("%d channels do not divide by %d", ch(L.bottoms[0]), L.upscale * L.upscale));
            // Each output channel uses up upscale squared input channels: 48 channels at factor 4
            // give 3. An open count stays open.
            ch(L.tops[0]) = ch(L.bottoms[0]) > 0 ? ch(L.bottoms[0]) / (L.upscale * L.upscale) : -1;
            break;
        case LayerKind::Eltwise:
        case LayerKind::BinaryOp:
        {
            // Inputs with an open count are passed over; the known ones must agree, and the output
            // takes their count, or -1 if there is none.
            int known = -1;
            for (int b : L.bottoms)
            {
                if (ch(b) > 0 && known > 0 && ch(b) != known)
                    return fail("inputs differ in their channel counts");
                if (ch(b) > 0) known = ch(b);
            }
            ch(L.tops[0]) = known;
            break;
        }
        case LayerKind::Interp:
            ch(L.tops[0]) = ch(L.bottoms[0]);
            break;
        }
    }
    // Writes the shared counts back to the Split outputs, so that later readers of the graph need
    // no root map. Roots map to themselves, so the order of the copy does not matter.
    for (size_t i = 0; i < g.blobs.size(); i++)
        g.blobs[i].channels = g.blobs[root[i]].channels;
    return true;
}

} // namespace

bool ParseNetText(const char* text, size_t size, NetGraph& graph, std::string& error)
{
    graph = NetGraph();
    if (!text)
    {
        error = "model text: none given";
        return false;
    }
    TextReader reader(text, size);
    std::vector<std::string> tok;
    if (!reader.NextLine(tok, error) || tok.size() != 1 || tok[0] != "7767517")
    {
        // The reader sets its own message for an overlong word, and the empty test preserves it.
        // The same test means that text already in error on entry would be kept, so callers should
        // pass an empty string.
        if (error.empty()) error = "model text: wrong magic number (not 7767517)";
        return false;
    }
    int layerCount = 0, blobCount = 0;
    if (!reader.NextLine(tok, error) || tok.size() != 2 || !ParseInt(tok[0], layerCount) ||
        !ParseInt(tok[1], blobCount) || layerCount <= 0 || layerCount > kMaxLayers || blobCount <= 0 ||
        blobCount > kMaxBlobs)
    {
        if (error.empty()) error = "model text: bad layer and blob counts";
        return false;
    }
    std::map<std::string, int> blobIndex;
    std::map<std::string, int> layerNames;
    for (int li = 0; li < layerCount; li++)
    {
        if (!reader.NextLine(tok, error))
        {
            if (error.empty()) error = Format("model text: %d layers announced, %d found", layerCount, li);
            return false;
        }
        GraphLayer L;
        L.type = tok[0];
        if (tok.size() < 4)
        {
            error = Format("model text: layer line %d is incomplete", li + 1);
            return false;
        }
        L.name = tok[1];
        if (!KindOf(L.type, L.kind))
        {
            error = "model text: unknown layer type " + L.type + " (layer " + L.name + ")";
            return false;
        }
        int nb = 0, nt = 0;
        // The size test covers the indexing below. For "Concat cat 2 1 a b c 0=0" nb is 2 and nt
        // is 1, so the inputs are tokens 4 and 5, the output is token 6 and the parameters start
        // at token 7.
        if (!ParseInt(tok[2], nb) || !ParseInt(tok[3], nt) || nb < 0 || nt < 0 || nb > 4096 || nt > 4096 ||
            tok.size() < static_cast<size_t>(4 + nb + nt))
        {
            error = "model text: bad input or output count in layer " + L.name;
            return false;
        }
        // Inputs are looked up before this layer's outputs are added, so a layer cannot read its
        // own output, and file order is a valid order to run the layers in.
        for (int k = 0; k < nb; k++)
        {
            auto it = blobIndex.find(tok[4 + k]);
            if (it == blobIndex.end())
            {
                error = "model text: layer " + L.name + " reads blob " + tok[4 + k] +
                        ", which no earlier layer makes";
                return false;
            }
            if (graph.blobs[it->second].consumers.size() > 0)
            {
                // A blob feeds one reader; more go through a Split, and the planner relies on it.
                error = "model text: blob " + tok[4 + k] + " is read by more than one layer";
                return false;
            }
            L.bottoms.push_back(it->second);
        }
        for (int k = 0; k < nt; k++)
        {
            const std::string& name = tok[4 + nb + k];
            if (blobIndex.count(name))
            {
                error = "model text: blob " + name + " is made twice";
                return false;
            }
            // Checked before each blob is added, so the list never outgrows the announced count;
            // too few blobs can only be seen after the last layer.
            if (static_cast<int>(graph.blobs.size()) >= blobCount)
            {
                error = Format("model text: more blobs than the %d announced", blobCount);
                return false;
            }
            blobIndex[name] = static_cast<int>(graph.blobs.size());
            GraphBlob b;
            b.name = name;
            // li is also this layer's index in graph.layers, since each round that completes
            // appends exactly one layer.
            b.producer = li;
            graph.blobs.push_back(b);
            L.tops.push_back(static_cast<int>(graph.blobs.size()) - 1);
        }
        for (size_t k = 4 + nb + nt; k < tok.size(); k++)
            if (!ParseParam(tok[k], L.pd, error))
            {
                error = "model text: layer " + L.name + ": " + error;
                return false;
            }
        // Needs kind, bottoms, tops and pd filled in first, as it checks the input and output
        // counts along with the parameters.
        if (!Configure(L, error))
        {
            error = "model text: " + error;
            return false;
        }
        for (int b : L.bottoms)
            graph.blobs[b].consumers.push_back(li);
        graph.layers.push_back(std::move(L));
    }
    if (static_cast<int>(graph.blobs.size()) != blobCount)
    {
        error = Format("model text: %d blobs announced, %zu found", blobCount, graph.blobs.size());
        return false;
    }
    if (!InferChannels(graph, error))
    {
        error = "model text: " + error;
        return false;
    }
    return true;
}

namespace
{

// Hands out the weight bytes in order. pos_ never passes size_, so the bytes left can be computed
// without wrapping.
class BlobReader
{
public:
    BlobReader(const unsigned char* d, size_t n) : data_(d), size_(n) {}
    bool Read(void* out, size_t n)
    {
        // Compares against what is left instead of adding to pos_, which could overflow for a huge
        // n. A refused read moves nothing, so the offset in an error message is where that read
        // began.
        if (n > size_ - pos_) return false;
        // A byte copy, as the values in the data need not be aligned for their type; they are
        // taken in the machine's own byte order.
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    size_t left() const { return size_ - pos_; }
    size_t pos() const { return pos_; }

private:
    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
};

bool ReadFloats(BlobReader& r, std::vector<float>& out, size_t n)
{
    out.assign(n, 0.f);
    return r.Read(out.data(), n * sizeof(float));
}

} // namespace

bool ParseNetWeights(const unsigned char* data, size_t size, NetGraph& graph, std::string& error)
{
    // Cleared first, so a load that fails midway leaves the flag false even though earlier layers
    // already hold new weights.
    graph.weightsLoaded = false;
    // Null with size 0 is let through: a network without weighted layers loads from no bytes at
    // all, and any other fails at its first read as short.
    if (!data && size > 0)
    {
        error = "model weights: none given";
        return false;
    }
    BlobReader r(data, size);
    for (GraphLayer& L : graph.layers)
    {
        auto shortBlob = [&](const char* what)
        {
            error =
                Format("model weights: the data end inside the %s of layer %s (offset %zu, %zu bytes left)",
                       what, L.name.c_str(), r.pos(), r.left());
            return false;
        };
        if (L.kind == LayerKind::Convolution)
        {
            // Only convolution weights carry a storage tag; the bias after them and the PReLU
            // slopes are read as plain fp32.
            uint32_t tag = 0;
            if (!r.Read(&tag, 4)) return shortBlob("weight tag");
            const size_t n = static_cast<size_t>(L.weight_data_size);
            if (tag == 0x01306B47u)
            {
                // Half floats are padded to a multiple of 4 bytes: 5 weights take 10 bytes and are
                // stored in 12. The padding has to be read as well, or the next item would start 2
                // bytes early.
                const size_t bytes = (n * 2 + 3) & ~size_t(3);
                if (bytes > r.left()) return shortBlob("fp16 weights");
                std::vector<uint16_t> half((bytes) / 2);
                // Cannot fail, as bytes was compared with what is left just above; the result is
                // therefore not tested.
                r.Read(half.data(), bytes);
                L.weights.resize(n);
                // Runs to n and not to half.size(), which leaves out the padding value of an odd
                // count.
                for (size_t i = 0; i < n; i++)
                    L.weights[i] = float16_to_float32(half[i]);
            }
            else if (tag == 0)
            {
                if (!ReadFloats(r, L.weights, n)) return shortBlob("fp32 weights");
            }
            else
            {
                error = Format("model weights: layer %s has weights of unknown storage 0x%08x",
                               L.name.c_str(), tag);
                return false;
            }
            if (L.bias_term && !ReadFloats(r, L.bias, static_cast<size_t>(L.num_output)))
                return shortBlob("bias");
            if (!L.bias_term) L.bias.clear();
        }
        else if (L.kind == LayerKind::PReLU)
        {
            if (!ReadFloats(r, L.slopes, static_cast<size_t>(L.num_slope))) return shortBlob("slopes");
        }
    }
    // Sizes come from the text alone, so leftover bytes are the sign that the text describes a
    // smaller network than the weights were written for.
    if (r.left() != 0)
    {
        error = Format(
            "model weights: %zu bytes are left over after the last layer; text and weights do not belong "
            "together",
            r.left());
        return false;
    }
    graph.weightsLoaded = true;
    return true;
}

} // namespace ncnn
