/*
 * Keeps each parameter in a tagged slot indexed by id: a setter replaces the whole slot, and a
 * getter falls back to the caller's default when the id is out of range, unset or of a kind it
 * cannot convert.
 */
#include "libs/gfxlib/renv/ncnn/paramdict.h"

namespace ncnn
{

int ParamDict::get(int id, int def) const
{
    if (!has(id)) return def;
    const Slot& s = slots_[id];
    // The cast truncates toward zero, so 2.9f reads back as 2.
    return s.type == 1 ? s.i : s.type == 2 ? static_cast<int>(s.f) : def;
}

float ParamDict::get(int id, float def) const
{
    if (!has(id)) return def;
    const Slot& s = slots_[id];
    return s.type == 2 ? s.f : s.type == 1 ? static_cast<float>(s.i) : def;
}

std::vector<float> ParamDict::get(int id, const std::vector<float>& def) const
{
    if (!has(id) || slots_[id].type != 3) return def;
    return slots_[id].v;
}

void ParamDict::set(int id, int i)
{
    if (id < 0 || id >= kMaxId) return;
    slots_[id] = Slot{1, i, 0.f, {}};
}

void ParamDict::set(int id, float f)
{
    if (id < 0 || id >= kMaxId) return;
    slots_[id] = Slot{2, 0, f, {}};
}

void ParamDict::set(int id, const std::vector<float>& v)
{
    if (id < 0 || id >= kMaxId) return;
    slots_[id] = Slot{3, 0, 0.f, v};
}

void ParamDict::clear()
{
    for (Slot& s : slots_)
        s = Slot{};
}

} // namespace ncnn
