#version 450
// For the push-constant test: thirteen int32 constants in the shape the tile shaders use
// (input and output sizes and channel steps, then seven more), a 3-dimensional dispatch and a
// specialization constant.
layout (local_size_x_id = 233, local_size_y_id = 234, local_size_z_id = 235) in;
layout (constant_id = 0) const int sign = 1;
layout (binding = 0) readonly buffer src_blob { float src[]; };
layout (binding = 1) writeonly buffer dst_blob { float dst[]; };
layout (push_constant) uniform parameter
{
    int w;
    int h;
    int cstep;
    int outw;
    int outh;
    int outcstep;
    int offset_x;
    int offset_y;
    int kx;
    int ky;
    int channels;
    int kc;
    int bias;
} p;

void main()
{
    int x = int(gl_GlobalInvocationID.x);
    int y = int(gl_GlobalInvocationID.y);
    int c = int(gl_GlobalInvocationID.z);
    if (x >= p.w || y >= p.h || c >= p.channels)
        return;
    float v = src[c * p.cstep + y * p.w + x];
    dst[c * p.outcstep + (y + p.offset_y) * p.outw + x + p.offset_x] =
        float(sign) * (v + float(p.kx * x + p.ky * y + p.kc * c + p.bias));
}
