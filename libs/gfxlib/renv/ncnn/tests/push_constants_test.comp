#version 450
// out[i] = a * in[i] + b * i + w * h, for the push-constant test.
layout (local_size_x_id = 233, local_size_y_id = 234, local_size_z_id = 235) in;
layout (constant_id = 0) const int sign = 1;
layout (binding = 0) readonly buffer src_blob { float src[]; };
layout (binding = 1) writeonly buffer dst_blob { float dst[]; };
layout (push_constant) uniform parameter
{
    int w;
    int h;
    float a;
    int b;
} p;

void main()
{
    int x = int(gl_GlobalInvocationID.x);
    int y = int(gl_GlobalInvocationID.y);
    if (x >= p.w || y >= p.h)
        return;
    int i = y * p.w + x;
    dst[i] = float(sign) * (p.a * src[i] + float(p.b * i + p.w * p.h));
}
