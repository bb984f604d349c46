// Layer parameters by id: ints, floats and float arrays, as the model text gives them
// ("k=v" and "-233xx=n,v,..." for array id xx).
#pragma once

#include <vector>

namespace ncnn
{

class ParamDict
{
public:
    static constexpr int kMaxId = 32;

    ParamDict() = default;

    // An int asked for as a float and a float asked for as an int convert.
    int get(int id, int def) const;
    float get(int id, float def) const;
    std::vector<float> get(int id, const std::vector<float>& def) const;
    bool has(int id) const { return id >= 0 && id < kMaxId && slots_[id].type != 0; }

    void set(int id, int i);
    void set(int id, float f);
    void set(int id, const std::vector<float>& v);
    void clear();

private:
    struct Slot
    {
        int type = 0; // 0 unset, 1 int, 2 float, 3 array
        int i = 0;
        float f = 0.f;
        std::vector<float> v;
    };
    Slot slots_[kMaxId];
};

} // namespace ncnn
