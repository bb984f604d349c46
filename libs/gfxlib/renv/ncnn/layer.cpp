#include "libs/gfxlib/renv/ncnn/layer.h"

#include "libs/gfxlib/renv/ncnn/interp.h"

#include <cstring>

namespace ncnn
{

int Layer::load_param(const ParamDict&)
{
    return 0;
}
int Layer::create_pipeline(const Option&)
{
    return 0;
}
int Layer::destroy_pipeline(const Option&)
{
    return 0;
}
int Layer::forward(const Mat&, Mat&, const Option&) const
{
    return -1;
}
int Layer::forward(const VkMat&, VkMat&, VkCompute&, const Option&) const
{
    return -1;
}

Layer* create_layer(const char* type)
{
    if (type && std::strcmp(type, "Interp") == 0) return new Interp();
    return nullptr;
}

} // namespace ncnn
