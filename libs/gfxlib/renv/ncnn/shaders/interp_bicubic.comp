#version 450
// Bicubic enlargement of every channel (cubic convolution, a = -0.75, pixel centres, edge
// pixels repeated). One invocation per output element.
#if OV_FP16_STORAGE
#extension GL_EXT_shader_16bit_storage : require
#define sfp float16_t
#else
#define sfp float
#endif

layout (local_size_x_id = 233, local_size_y_id = 234, local_size_z_id = 235) in;

layout (binding = 0) readonly buffer bottom_blob { sfp bottom_data[]; };
layout (binding = 1) writeonly buffer top_blob { sfp top_data[]; };

layout (push_constant) uniform parameter
{
    int w;
    int h;
    int cstep;
    int outw;
    int outh;
    int outcstep;
    int c;
} p;

void weights(float t, out vec4 k)
{
    const float a = -0.75;
    float t1 = t + 1.0;
    float t2 = 1.0 - t;
    float t3 = 2.0 - t;
    k.x = ((a * t1 - 5.0 * a) * t1 + 8.0 * a) * t1 - 4.0 * a;
    k.y = ((a + 2.0) * t - (a + 3.0)) * t * t + 1.0;
    k.z = ((a + 2.0) * t2 - (a + 3.0)) * t2 * t2 + 1.0;
    k.w = ((a * t3 - 5.0 * a) * t3 + 8.0 * a) * t3 - 4.0 * a;
}

void main()
{
    int gx = int(gl_GlobalInvocationID.x);
    int gy = int(gl_GlobalInvocationID.y);
    int gz = int(gl_GlobalInvocationID.z);
    if (gx >= p.outw || gy >= p.outh || gz >= p.c)
        return;

    float fx = (float(gx) + 0.5) * float(p.w) / float(p.outw) - 0.5;
    float fy = (float(gy) + 0.5) * float(p.h) / float(p.outh) - 0.5;
    int sx = int(floor(fx));
    int sy = int(floor(fy));
    vec4 kx;
    vec4 ky;
    weights(fx - float(sx), kx);
    weights(fy - float(sy), ky);

    int base = gz * p.cstep;
    float sum = 0.0;
    for (int j = 0; j < 4; j++)
    {
        int y = clamp(sy - 1 + j, 0, p.h - 1);
        int row = base + y * p.w;
        float r = 0.0;
        for (int i = 0; i < 4; i++)
        {
            int x = clamp(sx - 1 + i, 0, p.w - 1);
            r += kx[i] * float(bottom_data[row + x]);
        }
        sum += ky[j] * r;
    }
    top_data[gz * p.outcstep + gy * p.outw + gx] = sfp(sum);
}
