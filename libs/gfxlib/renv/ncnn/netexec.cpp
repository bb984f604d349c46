/*
 * Runs a network on the processor by turning it into a list of oneDNN steps and executing them.
 * GetPlan makes one plan per output blob and set of input shapes: Planner works out shapes, lays
 * blobs out in numbered buffers and emits the steps, and the plan is then cached. Run binds those
 * buffer numbers to real memory, taken from a pool at a buffer's first step and returned after its
 * last. Planning happens under a lock because it fills the shared weight cache; buffers, scratch
 * memory and the result belong to a single run.
 */
#include "libs/gfxlib/renv/ncnn/netexec.h"

#include "libs/gfxlib/renv/ncnn/interp.h"

#include "zel/zelthread.h"

#include <oneapi/dnnl/dnnl.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

namespace ncnn
{

using dnnl::memory;
using tag = memory::format_tag;
using dt = memory::data_type;

namespace
{

// One engine serves the whole process, since a primitive and the memories passed to it must belong
// to the same engine. The static is built on first use, which C++ makes thread-safe.
dnnl::engine& Engine()
{
    static dnnl::engine e(dnnl::engine::kind::cpu, 0);
    return e;
}

// Channels per block in the blocked layout: 16 floats fill an AVX-512 register, 8 an AVX2 one.
// BlockedTag must stay in step with this number, because PlaceConcats computes byte offsets from
// it.
int BlockSize()
{
    static const int b = dnnl::get_effective_cpu_isa() >= dnnl::cpu_isa::avx512_core ? 16 : 8;
    return b;
}

tag BlockedTag()
{
    return BlockSize() == 16 ? tag::nChw16c : tag::nChw8c;
}

memory::desc Plain(int c, int h, int w)
{
    return memory::desc({1, c, h, w}, dt::f32, tag::nchw);
}
// Channels are stored in groups of the block size, with the groups outermost. A count that is not
// a multiple is padded: 24 channels with blocks of 16 take the room of 32.
memory::desc Blocked(int c, int h, int w)
{
    return memory::desc({1, c, h, w}, dt::f32, BlockedTag());
}

// With a user scratchpad the primitives own no working memory, so one block supplied by Run serves
// all steps. Primitives built with this attribute need DNNL_ARG_SCRATCHPAD whenever their
// scratchpad is not empty.
dnnl::primitive_attr UserScratch()
{
    dnnl::primitive_attr a;
    a.set_scratchpad_mode(dnnl::scratchpad_mode::user);
    return a;
}

} // namespace

// Keyed by layer index and shared by all plans of an executor. It holds one layout per layer; a
// plan that needs another replaces the entry, while older plans keep their own handle to the
// former memory.
struct WeightCache
{
    // Per convolution or PReLU layer: its weights in the layout a primitive asked for.
    std::map<int, memory> mems;
    // These wrap the graph's own bias arrays without copying, so those arrays must stay where they
    // are.
    std::map<int, memory> bias;
};

// Where a blob's values are: a range of a plan buffer, an input Mat, or a fixed memory.
struct ArgRef
{
    int buffer = -1; // plan buffer, or -2 - k for input k, or -1 for `fixed`
    size_t offset = 0;
    memory::desc md;
    memory fixed;
};

// Either prim or custom is set. For a primitive the number in args is the oneDNN argument index;
// for a custom step only the order of args counts.
struct Step
{
    dnnl::primitive prim;
    std::vector<std::pair<int, ArgRef>> args;
    // Steps without a primitive: a function of the argument pointers.
    std::function<void(const std::vector<void*>&)> custom;
    std::string layer;
};

// Holds buffer numbers and sizes rather than pointers to a run's data, so several runs can use one
// plan. It is filled by Planner and only read afterwards.
struct ExecPlan
{
    std::vector<Step> steps;
    std::vector<size_t> bufferBytes;
    std::vector<std::vector<int>> allocAt; // buffers first used by step i
    std::vector<std::vector<int>> freeAfter;
    std::vector<int> inputBlobs; // input k is this blob
    // The largest need of a single step, not the sum, because steps run one after another.
    size_t scratchBytes = 0;
    int outC = 0, outH = 0, outW = 0;
};

NetExecutor::NetExecutor(const NetGraph& graph)
    : graph_(graph), lock_(std::make_unique<ZelThreadLock>("NetExecutorLock")),
      weights_(std::make_unique<WeightCache>())
{
}

NetExecutor::~NetExecutor() = default;

namespace
{

// A channel count of 0 means the shape was never worked out; Build tests the output for that.
struct Shape
{
    int c = 0, h = 0, w = 0;
};

// Until set is true the blob has no memory assigned. Several blobs may share a buffer at different
// offsets, which is how a Concat is joined without copying.
struct Place
{
    bool set = false;
    int buffer = -1;
    size_t offset = 0; // bytes
    memory::desc md;
};

// Used once per plan. Shapes must come first, then PlaceConcats, then Emit, since each relies on
// what the former stored.
class Planner
{
public:
    Planner(const NetGraph& g, WeightCache& wc, ExecPlan& plan) : g_(g), wc_(wc), plan_(plan) {}

    bool Build(const std::map<int, Mat>& inputs, int output, std::string& error);

private:
    // The outputs of a Split are other names for its input. shape_ and place_ are valid only at
    // the root index, so each lookup has to go through here.
    int Root(int b) const { return root_[b]; }
    int NewBuffer(size_t bytes)
    {
        plan_.bufferBytes.push_back(bytes);
        return static_cast<int>(plan_.bufferBytes.size()) - 1;
    }
    // A snapshot of the blob's place, so the blob must be placed before the call. Emit therefore
    // calls Own on an output before taking its Ref.
    ArgRef Ref(int blob) const
    {
        const Place& p = place_[Root(blob)];
        ArgRef r;
        r.buffer = p.buffer;
        r.offset = p.offset;
        r.md = p.md;
        return r;
    }
    ArgRef BufferRef(int buffer, size_t offset, const memory::desc& md) const
    {
        ArgRef r;
        r.buffer = buffer;
        r.offset = offset;
        r.md = md;
        return r;
    }
    // Gives an unplaced blob its own buffer in the layout md.
    void Own(int blob, const memory::desc& md)
    {
        Place& p = place_[Root(blob)];
        // A blob that PlaceConcats already put into a joined buffer keeps its slot; the primitive
        // was built for that slot's layout.
        if (p.set) return;
        p.set = true;
        p.md = md;
        p.buffer = NewBuffer(md.get_size());
        p.offset = 0;
    }
    // The blob in plain layout: itself, or a copy made by a reorder step.
    ArgRef PlainOf(int blob, const std::string& layer)
    {
        const Shape& s = shape_[Root(blob)];
        const memory::desc plain = Plain(s.c, s.h, s.w);
        ArgRef r = Ref(blob);
        // When a copy is needed, its step is appended right here, so callers must ask for the
        // plain form before they append their own step.
        if (r.md == plain) return r;
        const int buf = NewBuffer(plain.get_size());
        ArgRef dst = BufferRef(buf, 0, plain);
        AddReorder(r, dst, layer);
        return dst;
    }
    void AddReorder(const ArgRef& src, const ArgRef& dst, const std::string& layer)
    {
        dnnl::reorder::primitive_desc pd(Engine(), src.md, Engine(), dst.md, UserScratch());
        Step s;
        s.prim = dnnl::reorder(pd);
        s.args = {{DNNL_ARG_SRC, src}, {DNNL_ARG_DST, dst}};
        s.layer = layer;
        Scratch(pd.scratchpad_desc());
        plan_.steps.push_back(std::move(s));
    }
    // A step that reads every bottom of the layer as one of many sources (concat, sum).
    void AddManySources(dnnl::primitive prim, const memory::desc& scratch, const GraphLayer& L, int top)
    {
        // Argument k must match entry k of the source list the primitive was created with; both
        // follow the order of L.bottoms.
        Step s;
        s.prim = std::move(prim);
        for (size_t k = 0; k < L.bottoms.size(); k++)
            s.args.push_back({DNNL_ARG_MULTIPLE_SRC + static_cast<int>(k), Ref(L.bottoms[k])});
        s.args.push_back({DNNL_ARG_DST, Ref(top)});
        s.layer = L.name;
        Scratch(scratch);
        plan_.steps.push_back(std::move(s));
    }
    void Scratch(const memory::desc& md) { plan_.scratchBytes = std::max(plan_.scratchBytes, md.get_size()); }

    bool Shapes(const std::vector<int>& order, std::string& error);
    void PlaceConcats(const std::vector<int>& order);
    bool Emit(int li, std::string& error);

    const NetGraph& g_;
    WeightCache& wc_;
    ExecPlan& plan_;
    std::vector<int> root_;
    std::vector<Shape> shape_;
    std::vector<Place> place_;
    // Concat layers whose inputs already lie side by side in order; Emit adds no step for them.
    std::set<int> viewConcats_;
    std::vector<std::vector<int>> copyInputs_; // per layer: Concat inputs to copy into place
};

// Walks the layers in the order given, so a layer's inputs must be produced by earlier layers or
// be network inputs. The first mismatch stops planning with the layer's type and name in the
// error.
bool Planner::Shapes(const std::vector<int>& order, std::string& error)
{
    for (int li : order)
    {
        const GraphLayer& L = g_.layers[li];
        auto in = [&](size_t k) -> const Shape& { return shape_[Root(L.bottoms[k])]; };
        auto fail = [&](const std::string& what)
        {
            error = L.type + " " + L.name + ": " + what;
            return false;
        };
        Shape out;
        switch (L.kind)
        {
        case LayerKind::Input:
            // The backward walk in Build stops at blobs the caller supplied, so reaching an Input
            // layer means a needed one was left out.
            return fail("has no input set");
        case LayerKind::Split:
            // The root already carries the shape, so there is nothing to store for a Split.
            continue;
        case LayerKind::Concat:
            out = in(0);
            out.c = 0;
            for (size_t k = 0; k < L.bottoms.size(); k++)
            {
                if (in(k).h != in(0).h || in(k).w != in(0).w) return fail("inputs differ in size");
                out.c += in(k).c;
            }
            break;
        case LayerKind::Convolution:
            out = in(0);
            if (out.c != L.in_channels) return fail("input has the wrong number of channels");
            out.c = L.num_output;
            // The stride is 1 and the padding is equal on both sides. A kernel of 3 with pad 1
            // keeps 100 rows (100 + 2 - 3 + 1); with pad 0 it leaves 98.
            out.h = out.h + 2 * L.pad - L.kernel + 1;
            out.w = out.w + 2 * L.pad - L.kernel + 1;
            if (out.h <= 0 || out.w <= 0) return fail("input is smaller than the kernel");
            break;
        case LayerKind::PReLU:
            out = in(0);
            // Either one slope for the whole blob or one per channel.
            if (L.num_slope != 1 && L.num_slope != out.c)
                return fail("input has the wrong number of channels");
            break;
        case LayerKind::PixelShuffle:
            out = in(0);
            // Each output channel takes upscale squared input channels: with a factor of 2, 12
            // channels of 50 x 40 become 3 of 100 x 80.
            if (out.c % (L.upscale * L.upscale) != 0) return fail("input channels do not divide");
            out.c /= L.upscale * L.upscale;
            out.h *= L.upscale;
            out.w *= L.upscale;
            break;
        case LayerKind::Eltwise:
        case LayerKind::BinaryOp:
            out = in(0);
            for (size_t k = 1; k < L.bottoms.size(); k++)
                if (in(k).c != out.c || in(k).h != out.h || in(k).w != out.w)
                    return fail("inputs differ in shape");
            break;
        case LayerKind::Interp:
            out = in(0);
            // The cast cuts off fractions: 5 rows scaled by 1.5 give 7, not 8.
            out.h = static_cast<int>(out.h * L.height_scale);
            out.w = static_cast<int>(out.w * L.width_scale);
            if (out.h <= 0 || out.w <= 0) return fail("output would be empty");
            break;
        }
        // The first factor is widened to 64 bits so that the product is not formed in int.
        if (static_cast<int64_t>(out.c) * out.h * out.w > (int64_t(1) << 32)) return fail("blob too large");
        shape_[Root(L.tops[0])] = out;
    }
    return true;
}

// Lets layers write straight into the joined buffer of a Concat, saving the copy. Going from the
// last Concat back to the first lets the widest join of a dense block pick the buffer; earlier
// joins of the same blobs can then be plain views into it.
void Planner::PlaceConcats(const std::vector<int>& order)
{
    const int B = BlockSize();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
    {
        const int li = *it;
        const GraphLayer& L = g_.layers[li];
        if (L.kind != LayerKind::Concat) continue;
        const Shape& os = shape_[Root(L.tops[0])];
        // Inputs can only lie back to back if each fills whole blocks; padding inside one would
        // otherwise become a gap in the joined channels.
        bool blockFriendly = os.c % B == 0;
        for (int b : L.bottoms)
            blockFriendly = blockFriendly && shape_[Root(b)].c % B == 0;
        if (!blockFriendly) continue; // a oneDNN concat primitive joins it
        const size_t plane = static_cast<size_t>(os.h) * os.w * sizeof(float);
        Place& op = place_[Root(L.tops[0])];

        // Inputs already side by side in one buffer (a later Concat placed them): a view.
        const Place& first = place_[Root(L.bottoms[0])];
        // Example: a later Concat of A (64 channels), B (32) and C placed them in one buffer with
        // planes of 40000 bytes. A is at 0 and B at 2560000, so an earlier Concat of A and B finds
        // each offset equal to expect and needs no memory of its own.
        bool contiguous = first.set;
        size_t expect = first.offset;
        for (int b : L.bottoms)
        {
            const Place& p = place_[Root(b)];
            contiguous = contiguous && p.set && p.buffer == first.buffer && p.offset == expect;
            expect += static_cast<size_t>(shape_[Root(b)].c) * plane;
        }
        // If the output has a place already, a view works only when it is that same place.
        if (contiguous && (!op.set || (op.buffer == first.buffer && op.offset == first.offset)))
        {
            op.set = true;
            op.buffer = first.buffer;
            op.offset = first.offset;
            op.md = Blocked(os.c, os.h, os.w);
            viewConcats_.insert(li);
            continue;
        }
        if (!op.set)
        {
            op.set = true;
            op.md = Blocked(os.c, os.h, os.w);
            op.buffer = NewBuffer(op.md.get_size());
            op.offset = 0;
        }
        // Each input gets the slot that starts where the previous one ends.
        size_t off = op.offset;
        for (int b : L.bottoms)
        {
            const int r = Root(b);
            const Shape& s = shape_[r];
            Place& p = place_[r];
            // A blob supplied by the caller was placed by Build before this pass, so whatever its
            // producer is, it ends up in the copy list.
            const int producer = g_.blobs[r].producer;
            const LayerKind pk = producer >= 0 ? g_.layers[producer].kind : LayerKind::Input;
            // Layers that write through a given layout take the slot directly.
            const bool writesInPlace =
                pk == LayerKind::Convolution || pk == LayerKind::Eltwise || pk == LayerKind::BinaryOp;
            if (p.set && p.buffer == op.buffer && p.offset == off)
            {
            }
            else if (!p.set && writesInPlace)
            {
                // This also settles the layout: Emit builds the producer's primitive for the place
                // stored here.
                p.set = true;
                p.buffer = op.buffer;
                p.offset = off;
                p.md = Blocked(s.c, s.h, s.w);
            }
            else
                copyInputs_[li].push_back(b);
            off += static_cast<size_t>(s.c) * plane;
        }
    }
}

// Appends the steps of one layer. Inputs are placed by then, because layers come in order; the
// output is placed either by PlaceConcats or by Own here.
bool Planner::Emit(int li, std::string&)
{
    const GraphLayer& L = g_.layers[li];
    const int B = BlockSize();
    const int top = L.tops.empty() ? -1 : L.tops[0];
    const Shape os = top >= 0 ? shape_[Root(top)] : Shape();
    switch (L.kind)
    {
    case LayerKind::Input:
    case LayerKind::Split:
        return true;
    case LayerKind::Concat:
    {
        if (viewConcats_.count(li)) return true;
        const Place& op = place_[Root(top)];
        // True for a join that PlaceConcats prepared. Inputs written in place need no step here,
        // so often nothing is added.
        if (op.set && op.md == Blocked(os.c, os.h, os.w) && (os.c % B == 0))
        {
            // Copy the inputs that could not be written in place into their channel range.
            const size_t plane = static_cast<size_t>(os.h) * os.w * sizeof(float);
            size_t off = op.offset;
            for (int b : L.bottoms)
            {
                const Shape& s = shape_[Root(b)];
                if (std::find(copyInputs_[li].begin(), copyInputs_[li].end(), b) != copyInputs_[li].end())
                    AddReorder(Ref(b), BufferRef(op.buffer, off, Blocked(s.c, s.h, s.w)), L.name);
                off += static_cast<size_t>(s.c) * plane;
            }
            return true;
        }
        std::vector<memory::desc> srcs;
        for (int b : L.bottoms)
            srcs.push_back(Ref(b).md);
        // Axis 1 is the channel axis. No output layout is given, so the library picks one and Own
        // adopts it.
        dnnl::concat::primitive_desc pd(1, srcs, Engine(), UserScratch());
        Own(top, pd.dst_desc());
        AddManySources(dnnl::concat(pd), pd.scratchpad_desc(), L, top);
        return true;
    }
    case LayerKind::Convolution:
    {
        const ArgRef src = Ref(L.bottoms[0]);
        const Place& tp = place_[Root(top)];
        // A slot in a joined buffer dictates the layout. Otherwise whole blocks are used when the
        // channels divide evenly, and the library chooses for other counts.
        const memory::desc dstWant = tp.set          ? tp.md
                                     : os.c % B == 0 ? Blocked(os.c, os.h, os.w)
                                                     : memory::desc({1, os.c, os.h, os.w}, dt::f32, tag::any);
        const memory::desc wAny({L.num_output, L.in_channels, L.kernel, L.kernel}, dt::f32, tag::any);
        const memory::desc bMd({L.num_output}, dt::f32, tag::x);
        dnnl::primitive_attr attr = UserScratch();
        // The activation runs inside the convolution, without a step of its own. Kind 2 uses the
        // slope for negative values: with 0.2, -5 becomes -1. Other non-zero kinds use slope 0 and
        // give 0.
        if (L.activation != 0)
        {
            dnnl::post_ops po;
            po.append_eltwise(1.f, dnnl::algorithm::eltwise_relu,
                              L.activation == 2 ? L.activation_slope : 0.f, 0.f);
            attr.set_post_ops(po);
        }
        const bool hasBias = !L.bias.empty();
        const memory::dims one = {1, 1}, pad = {L.pad, L.pad};
        auto desc = hasBias ? dnnl::convolution_forward::desc(dnnl::prop_kind::forward_inference,
                                                              dnnl::algorithm::convolution_direct, src.md,
                                                              wAny, bMd, dstWant, one, pad, pad)
                            : dnnl::convolution_forward::desc(dnnl::prop_kind::forward_inference,
                                                              dnnl::algorithm::convolution_direct, src.md,
                                                              wAny, dstWant, one, pad, pad);
        // Creating the descriptor settles every layout left as "any"; the output and the weights
        // below must use what it reports.
        dnnl::convolution_forward::primitive_desc pd(desc, attr, Engine());
        Own(top, pd.dst_desc());
        // Weights in the primitive's layout, made once per layout.
        auto it = wc_.mems.find(li);
        // The best weight layout can depend on the input size, so a cached copy is used only if
        // its layout equals the one this primitive wants.
        if (it == wc_.mems.end() || it->second.get_desc() != pd.weights_desc())
        {
            const memory::desc user({L.num_output, L.in_channels, L.kernel, L.kernel}, dt::f32, tag::oihw);
            // The const_cast is there because the memory constructor takes a mutable pointer; the
            // reorder only reads from it.
            memory userMem(user, Engine(), const_cast<float*>(L.weights.data()));
            memory mem(pd.weights_desc(), Engine());
            dnnl::stream st(Engine());
            dnnl::reorder(userMem, mem).execute(st, userMem, mem);
            // The copy must be complete before a run can read it through the cache.
            st.wait();
            wc_.mems[li] = mem;
        }
        Step s;
        s.prim = dnnl::convolution_forward(pd);
        ArgRef w;
        // The handle shares ownership, so this plan keeps its weights even when the cache entry is
        // replaced for another shape.
        w.fixed = wc_.mems[li];
        s.args = {{DNNL_ARG_SRC, src}, {DNNL_ARG_WEIGHTS, w}, {DNNL_ARG_DST, Ref(top)}};
        if (hasBias)
        {
            // Bias has a single flat layout, so no conversion is needed and one wrapper fits every
            // plan.
            if (!wc_.bias.count(li)) wc_.bias[li] = memory(bMd, Engine(), const_cast<float*>(L.bias.data()));
            ArgRef b;
            b.fixed = wc_.bias[li];
            s.args.push_back({DNNL_ARG_BIAS, b});
        }
        s.layer = L.name;
        Scratch(pd.scratchpad_desc());
        plan_.steps.push_back(std::move(s));
        return true;
    }
    case LayerKind::PReLU:
    {
        const ArgRef src = Ref(L.bottoms[0]);
        const memory::desc wAny({1, L.num_slope, 1, 1}, dt::f32, tag::any);
        // The descriptor accepts no output layout; the result follows the source. That is why
        // PlaceConcats gives a PReLU output no slot and has it copied instead.
        dnnl::prelu_forward::desc desc(dnnl::prop_kind::forward_inference, src.md, wAny);
        dnnl::prelu_forward::primitive_desc pd(desc, UserScratch(), Engine());
        Own(top, pd.dst_desc());
        auto it = wc_.mems.find(li);
        if (it == wc_.mems.end() || it->second.get_desc() != pd.weights_desc())
        {
            const memory::desc user({1, L.num_slope, 1, 1}, dt::f32, tag::nchw);
            memory userMem(user, Engine(), const_cast<float*>(L.slopes.data()));
            memory mem(pd.weights_desc(), Engine());
            dnnl::stream st(Engine());
            dnnl::reorder(userMem, mem).execute(st, userMem, mem);
            st.wait();
            wc_.mems[li] = mem;
        }
        Step s;
        s.prim = dnnl::prelu_forward(pd);
        ArgRef w;
        w.fixed = wc_.mems[li];
        s.args = {{DNNL_ARG_SRC, src}, {DNNL_ARG_WEIGHTS, w}, {DNNL_ARG_DST, Ref(top)}};
        s.layer = L.name;
        Scratch(pd.scratchpad_desc());
        plan_.steps.push_back(std::move(s));
        return true;
    }
    case LayerKind::PixelShuffle:
    {
        // The strides below describe dense planes, so a blocked input has to be unpacked first.
        const ArgRef src = PlainOf(L.bottoms[0], L.name);
        const Shape& is = shape_[Root(L.bottoms[0])];
        const memory::desc outMd = Plain(os.c, os.h, os.w);
        Own(top, outMd);
        const memory::dim r = L.upscale, H = is.h, W = is.w;
        const memory::dims dims = {os.c, r, r, H, W};
        // Both views share the axes (channel, sub-row i, sub-column j, y, x), and a plain reorder
        // between them does the shuffle. With r = 2, H = 2, W = 3, input channel 2 is i = 1, j =
        // 0. Its value at y = 1, x = 2 sits at 12 + 3 + 2 = 17 and goes to 6 + 0 + 12 + 4 = 22,
        // which is row 3, column 4 of the 6-wide output.
        const memory::desc inView(dims, dt::f32, memory::dims{r * r * H * W, r * H * W, H * W, W, 1});
        const memory::desc outView(dims, dt::f32, memory::dims{H * r * W * r, W * r, 1, r * W * r, r});
        ArgRef s5 = src;
        s5.md = inView;
        ArgRef d5 = Ref(top);
        d5.md = outView;
        AddReorder(s5, d5, L.name);
        return true;
    }
    case LayerKind::Eltwise:
    case LayerKind::BinaryOp:
    {
        std::vector<memory::desc> srcs;
        std::vector<float> scales;
        for (size_t k = 0; k < L.bottoms.size(); k++)
        {
            srcs.push_back(Ref(L.bottoms[k]).md);
            // Both layer kinds become a weighted sum, with weight 1 where no coefficients are
            // given. Coefficients 1 and 0.2 turn 3 and 5 into 4.
            scales.push_back(L.coeffs.empty() ? 1.f : L.coeffs[k]);
        }
        const Place& tp = place_[Root(top)];
        // Without a slot from a Concat the output takes the first input's layout, which avoids a
        // conversion for that input.
        const memory::desc dst = tp.set ? tp.md : srcs[0];
        dnnl::sum::primitive_desc pd(dst, scales, srcs, Engine(), UserScratch());
        Own(top, pd.dst_desc());
        AddManySources(dnnl::sum(pd), pd.scratchpad_desc(), L, top);
        return true;
    }
    case LayerKind::Interp:
    {
        const Shape& is = shape_[Root(L.bottoms[0])];
        // The library is used only for nearest sampling with whole factors and exact output sizes.
        // A factor of 1.5 on 5 rows gives 7.5, not the truncated 7, so it goes to the Interp layer
        // below, as do shrinking factors and other resize types.
        if (L.resize_type == 1 && static_cast<float>(os.h) == is.h * L.height_scale &&
            static_cast<float>(os.w) == is.w * L.width_scale &&
            L.height_scale == std::floor(L.height_scale) && L.width_scale == std::floor(L.width_scale))
        {
            // Whole factors: the library's nearest sampling takes floor(d / scale).
            const ArgRef src = Ref(L.bottoms[0]);
            const memory::desc dst = os.c % B == 0 ? Blocked(os.c, os.h, os.w) : Plain(os.c, os.h, os.w);
            dnnl::resampling_forward::desc desc(
                dnnl::prop_kind::forward_inference, dnnl::algorithm::resampling_nearest,
                std::vector<float>{L.height_scale, L.width_scale}, src.md, dst);
            dnnl::resampling_forward::primitive_desc pd(desc, UserScratch(), Engine());
            Own(top, pd.dst_desc());
            Step s;
            s.prim = dnnl::resampling_forward(pd);
            s.args = {{DNNL_ARG_SRC, src}, {DNNL_ARG_DST, Ref(top)}};
            s.layer = L.name;
            Scratch(pd.scratchpad_desc());
            plan_.steps.push_back(std::move(s));
            return true;
        }
        const ArgRef src = PlainOf(L.bottoms[0], L.name);
        Own(top, Plain(os.c, os.h, os.w));
        Step s;
        const Shape in = is;
        // Everything is captured by value: the function lives on in the plan after the Planner and
        // its shape table are gone.
        s.custom = [layer = std::make_shared<Interp>(), rt = L.resize_type, hs = L.height_scale,
                    ws = L.width_scale, in, os](const std::vector<void*>& p)
        {
            layer->resize_type = rt;
            layer->height_scale = hs;
            layer->width_scale = ws;
            // Plain layouts are dense planes; views with the same channel step express them.
            Mat bottom(in.w, in.h, in.c, p[0], 4u, 1);
            // The constructor aligns channel starts to 16 bytes: a 5 x 3 plane of 15 floats would
            // get a step of 16. The buffer has no such gap, so the step is set back to 15.
            bottom.cstep = static_cast<size_t>(in.w) * in.h;
            Mat top;
            if (layer->forward(bottom, top, Option()) != 0) return;
            float* out = static_cast<float*>(p[1]);
            // The layer's result can have gaps between channels, hence one copy per channel rather
            // than a single block.
            for (int q = 0; q < os.c; q++)
                std::memcpy(out + static_cast<size_t>(q) * os.h * os.w, top.channel(q),
                            static_cast<size_t>(os.h) * os.w * sizeof(float));
        };
        s.args = {{0, src}, {1, Ref(top)}};
        s.layer = L.name;
        plan_.steps.push_back(std::move(s));
        return true;
    }
    }
    return true;
}

// Fills the plan for one output. Steps come in this order: copy the inputs in, run the needed
// layers, copy the result out. Buffer lifetimes are computed last, since they depend on the
// complete step list.
bool Planner::Build(const std::map<int, Mat>& inputs, int output, std::string& error)
{
    const size_t nb = g_.blobs.size();
    root_.resize(nb);
    for (size_t i = 0; i < nb; i++)
        root_[i] = static_cast<int>(i);
    for (const GraphLayer& L : g_.layers)
        if (L.kind == LayerKind::Split)
            for (int t : L.tops)
                root_[t] = root_[L.bottoms[0]];
    shape_.assign(nb, Shape());
    place_.assign(nb, Place());
    copyInputs_.assign(g_.layers.size(), {});

    // The layers the output needs, stopping at the given inputs.
    std::vector<char> need(g_.layers.size(), 0), haveBlob(nb, 0);
    for (const auto& kv : inputs)
        haveBlob[kv.first] = 1;
    std::vector<int> stack = {output};
    while (!stack.empty())
    {
        const int b = stack.back();
        stack.pop_back();
        // A supplied blob ends the walk, so layers before it are left out even when the network
        // could compute it.
        if (haveBlob[b]) continue;
        const int p = g_.blobs[b].producer;
        if (p < 0 || need[p]) continue;
        need[p] = 1;
        for (int bb : g_.layers[p].bottoms)
            stack.push_back(bb);
    }
    std::vector<int> order;
    // The walk finds layers in no useful order; collecting them by index restores the order of the
    // model text.
    for (size_t li = 0; li < g_.layers.size(); li++)
        if (need[li]) order.push_back(static_cast<int>(li));

    int k = 0;
    for (const auto& kv : inputs)
    {
        const Mat& m = kv.second;
        const int r = Root(kv.first);
        shape_[r] = Shape{m.c, m.h, m.w};
        // A count of 0 or less means the graph states none, and any number is accepted.
        if (g_.blobs[r].channels > 0 && g_.blobs[r].channels != m.c)
        {
            error = "blob " + g_.blobs[kv.first].name + " takes " + std::to_string(g_.blobs[r].channels) +
                    " channels, the input has " + std::to_string(m.c);
            return false;
        }
        plan_.inputBlobs.push_back(r);
        // The input enters as a dense plain copy (a Mat's channels are padded).
        Place& p = place_[r];
        p.set = true;
        p.md = Plain(m.c, m.h, m.w);
        p.buffer = NewBuffer(p.md.get_size());
        ArgRef src;
        // Input k is numbered by its position in the map. Run lists its pointers in the same map
        // order, so the two loops must stay alike.
        src.buffer = -2 - k;
        // The strides let the reorder skip the gaps between channels: a 5 x 3 input may start a
        // channel every 16 floats, while the plain copy starts one every 15.
        src.md = memory::desc(
            {1, m.c, m.h, m.w}, dt::f32,
            memory::dims{static_cast<memory::dim>(m.cstep) * m.c, static_cast<memory::dim>(m.cstep), m.w, 1});
        AddReorder(src, Ref(r), "input " + g_.blobs[r].name);
        k++;
    }
    if (!Shapes(order, error)) return false;
    PlaceConcats(order);
    for (int li : order)
        if (!Emit(li, error)) return false;

    const int ro = Root(output);
    const Shape& s = shape_[ro];
    // Nothing supplied or computed the blob, as when it has no producer and is not among the
    // inputs.
    if (s.c <= 0)
    {
        error = "blob " + g_.blobs[output].name + " cannot be computed from the inputs";
        return false;
    }
    plan_.outC = s.c;
    plan_.outH = s.h;
    plan_.outW = s.w;
    // The result Mat is the last "input" slot: -2 - inputs.size().
    ArgRef dst;
    dst.buffer = -2 - static_cast<int>(inputs.size());
    // This Mat only serves to learn the channel step. Run creates the real result with the same
    // sizes, so the strides stored in the plan fit it.
    const size_t cstep = Mat(s.w, s.h, s.c, nullptr, 4u, 1).cstep;
    dst.md = memory::desc(
        {1, s.c, s.h, s.w}, dt::f32,
        memory::dims{static_cast<memory::dim>(cstep) * s.c, static_cast<memory::dim>(cstep), s.w, 1});
    AddReorder(Ref(output), dst, "output " + g_.blobs[output].name);

    // Buffer lifetimes: from the first step that touches a buffer to the last.
    const size_t nbuf = plan_.bufferBytes.size();
    // A joined buffer counts as one: it lives from the first write into any slot to the last read
    // of any slot. Inputs, the result and weights have negative numbers and are not tracked.
    std::vector<int> first(nbuf, -1), last(nbuf, -1);
    for (size_t i = 0; i < plan_.steps.size(); i++)
        for (const auto& a : plan_.steps[i].args)
            if (a.second.buffer >= 0)
            {
                const int b = a.second.buffer;
                if (first[b] < 0) first[b] = static_cast<int>(i);
                last[b] = static_cast<int>(i);
            }
    plan_.allocAt.assign(plan_.steps.size(), {});
    plan_.freeAfter.assign(plan_.steps.size(), {});
    for (size_t b = 0; b < nbuf; b++)
        if (first[b] >= 0)
        {
            plan_.allocAt[first[b]].push_back(static_cast<int>(b));
            plan_.freeAfter[last[b]].push_back(static_cast<int>(b));
        }
    return true;
}

// Blocks of the sizes a run frees come back for the next buffer of that size.
class BufferPool
{
public:
    // Only blocks that were handed back are freed, so Run returns every block before the pool goes
    // away.
    ~BufferPool()
    {
        for (auto& kv : free_)
            std::free(kv.second);
    }
    void* Get(size_t bytes)
    {
        // aligned_alloc wants a size that is a multiple of the alignment. Put rounds the same way,
        // so a block is found again under the same key: 100 bytes are kept as 128.
        bytes = (bytes + 63) & ~size_t(63);
        auto it = free_.find(bytes);
        void* p;
        if (it != free_.end())
        {
            p = it->second;
            free_.erase(it);
        }
        else
        {
            p = std::aligned_alloc(64, bytes);
            if (!p) return nullptr;
            // Counts fresh memory only. Reused blocks add nothing, and the total never falls,
            // because blocks stay with the pool until it is destroyed.
            held_ += bytes;
            peak_ = std::max(peak_, held_);
        }
        return p;
    }
    void Put(void* p, size_t bytes)
    {
        bytes = (bytes + 63) & ~size_t(63);
        free_.emplace(bytes, p);
    }
    size_t peak() const { return peak_; }

private:
    std::multimap<size_t, void*> free_;
    size_t held_ = 0;
    size_t peak_ = 0;
};

} // namespace

// Returns the cached plan or builds it; null with error set when planning fails. Callers share
// ownership, so a plan dropped from the cache stays valid for a run that still holds it.
std::shared_ptr<ExecPlan> NetExecutor::GetPlan(const std::map<int, Mat>& inputs, int output,
                                               std::string& error)
{
    // Output 57 with input blob 0 of 128 x 96 x 3 gives "57:0=128x96x3". The values play no part,
    // so all tiles of one size share a plan.
    std::string key = std::to_string(output);
    for (const auto& kv : inputs)
        key += ":" + std::to_string(kv.first) + "=" + std::to_string(kv.second.w) + "x" +
               std::to_string(kv.second.h) + "x" + std::to_string(kv.second.c);
    // Held through the build, not just the lookup, because the Planner also changes the weight
    // cache.
    ZelLockGuard guard(*lock_, __LINE__, __FILE__);
    auto it = plans_.find(key);
    if (it != plans_.end()) return it->second;
    auto plan = std::make_shared<ExecPlan>();
    try
    {
        Planner planner(graph_, *weights_, *plan);
        // A failed plan is not stored, so the next call tries again.
        if (!planner.Build(inputs, output, error)) return nullptr;
    }
    catch (const dnnl::error& e)
    {
        error = std::string("the math library refused a step: ") + e.what();
        return nullptr;
    }
    catch (const std::bad_alloc&)
    {
        error = "out of memory while planning the network";
        return nullptr;
    }
    // Tiles at the image edges bring a few more shapes per image; a long session of many image
    // sizes must not collect plans without end. Plans in use stay alive through their holders.
    constexpr size_t kMaxPlans = 16;
    if (plans_.size() >= kMaxPlans)
        plans_.erase(plans_.begin());
    plans_[key] = plan;
    return plan;
}

// Checks the arguments, gets the plan and runs its steps in order. result is assigned only after
// every step has succeeded.
bool NetExecutor::Run(const std::map<int, Mat>& inputs, int output, Mat& result, std::string& error)
{
    if (!graph_.weightsLoaded)
    {
        error = "the network has no weights loaded";
        return false;
    }
    if (output < 0 || output >= static_cast<int>(graph_.blobs.size()))
    {
        error = "no such output blob";
        return false;
    }
    // The plan reads inputs as single 4-byte floats; other element sizes or packed values would
    // break its strides.
    for (const auto& kv : inputs)
        if (kv.second.empty() || kv.second.elemsize != 4 || kv.second.elempack != 1)
        {
            error = "inputs must be fp32 Mats";
            return false;
        }
    std::shared_ptr<ExecPlan> plan = GetPlan(inputs, output, error);
    if (!plan) return false;
    Mat out(plan->outW, plan->outH, plan->outC, 4u, 1);
    if (out.empty())
    {
        error = "out of memory for the result";
        return false;
    }
    // Inputs in map order, then the result, matching the negative buffer numbers of the plan.
    std::vector<void*> external;
    for (const auto& kv : inputs)
        external.push_back(kv.second.data);
    external.push_back(out.data);

    // Local to the call, so concurrent runs never share intermediate memory.
    BufferPool pool;
    std::vector<void*> buffers(plan->bufferBytes.size(), nullptr);
    void* scratch =
        plan->scratchBytes ? std::aligned_alloc(64, (plan->scratchBytes + 63) & ~size_t(63)) : nullptr;
    bool ok = plan->scratchBytes == 0 || scratch != nullptr;
    try
    {
        dnnl::stream stream(Engine());
        for (size_t i = 0; ok && i < plan->steps.size(); i++)
        {
            for (int b : plan->allocAt[i])
            {
                buffers[b] = pool.Get(plan->bufferBytes[b]);
                if (!buffers[b]) ok = false;
            }
            if (!ok) break;
            const Step& s = plan->steps[i];
            // Turns a plan reference into an address: buffer 4 is buffers[4], -2 is external[0]
            // and -3 is external[1]. Fixed memories carry -1 and must not come here, which the
            // primitive branch checks.
            auto pointer = [&](const ArgRef& a) -> void*
            {
                uint8_t* base = a.buffer >= 0 ? static_cast<uint8_t*>(buffers[a.buffer])
                                              : static_cast<uint8_t*>(external[-2 - a.buffer]);
                return base + a.offset;
            };
            if (s.custom)
            {
                std::vector<void*> ptrs;
                for (const auto& a : s.args)
                    ptrs.push_back(pointer(a.second));
                s.custom(ptrs);
            }
            else
            {
                std::unordered_map<int, memory> args;
                for (const auto& a : s.args)
                    args[a.first] = a.second.buffer == -1 ? a.second.fixed
                                                          : memory(a.second.md, Engine(), pointer(a.second));
                // Each primitive is offered the whole scratch block, sized for the most demanding
                // step.
                if (plan->scratchBytes)
                    args[DNNL_ARG_SCRATCHPAD] =
                        memory(memory::desc({static_cast<memory::dim>(plan->scratchBytes)}, dt::u8, tag::x),
                               Engine(), scratch);
                s.prim.execute(stream, args);
                // The step must be finished before its buffers go back to the pool and the next
                // step reuses the scratch memory.
                stream.wait();
            }
            // Freed blocks can serve buffers that start at the next step, but not this step's own,
            // which were taken before it ran.
            for (int b : plan->freeAfter[i])
            {
                pool.Put(buffers[b], plan->bufferBytes[b]);
                buffers[b] = nullptr;
            }
        }
    }
    catch (const dnnl::error& e)
    {
        error = std::string("the math library failed: ") + e.what();
        ok = false;
    }
    // After an early stop some buffers are still out; handing them back lets the pool's destructor
    // free them.
    for (size_t b = 0; b < buffers.size(); b++)
        if (buffers[b]) pool.Put(buffers[b], plan->bufferBytes[b]);
    std::free(scratch);
    if (!ok)
    {
        // An exception has left its own text; a failed allocation only cleared ok.
        if (error.empty()) error = "out of memory while running the network";
        return false;
    }
    // Covers the pooled buffers only, not the scratch block, the weights or the result.
    lastPeak_ = pool.peak();
    result = out;
    return true;
}

} // namespace ncnn
