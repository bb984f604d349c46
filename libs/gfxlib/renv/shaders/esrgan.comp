#version 450
// The tile stages around the network, one source for all twelve variants:
//   OV_POST     0 pre-processing (pixels -> padded network tile and alpha tile),
//               1 post-processing (network output and enlarged alpha -> output strip)
//   OV_TTA      1: eight flipped and transposed copies go through the network and are averaged
//   OV_STORAGE  0 fp32 blobs and strips of values, 1 fp16 blobs and strips of values,
//               2 fp16 blobs with the strips as the pixel bytes themselves
//
// Pixels are 3 bytes R, G, B or 4 bytes B, G, R, A (the runner's working formats); the other
// strips hold the same bytes as value planes in byte order. The network always sees R, G, B as its channels
// 0, 1, 2, so with four bytes the colour bytes are read and written in reverse.
//
// Pre-processing: one invocation per padded tile pixel and network channel. Tile pixel (x, y)
// is strip pixel (crop_x + x - pad_left, crop_y + y - pad_top); outside the strip the nearest
// edge pixel stands in. Values are scaled by 1/255. The alpha tile (the tile without its margin)
// keeps 0..255.
//
// Post-processing: one invocation per output strip pixel of the tile and pixel byte. The
// network output is read past its margin (crop_x, crop_y), scaled by 255 and rounded by +0.5;
// alpha gets the +0.5 only. Byte strips clamp to 0..255; float strips leave clamping and
// truncation to the download.
//
// Augmentation: copy k of a W x H tile is, for a tile pixel (x, y):
//   k 0 (x, y)          1 (W-1-x, y)        2 (x, H-1-y)        3 (W-1-x, H-1-y)    in W x H
//   k 4 (y, x)          5 (H-1-y, x)        6 (y, W-1-x)        7 (H-1-y, W-1-x)    in H x W
// The post-processing reads each result at the same place of its copy, which undoes the
// transform, and averages the eight (x 0.125).

#if OV_STORAGE >= 1
#extension GL_EXT_shader_16bit_storage : require
#define sfp float16_t
#else
#define sfp float
#endif
#if OV_STORAGE == 2
#extension GL_EXT_shader_8bit_storage : require
#endif

layout (constant_id = 0) const int bgr = 0;
layout (local_size_x_id = 233, local_size_y_id = 234, local_size_z_id = 235) in;

#if OV_POST == 0
layout (push_constant) uniform parameter
{
    int w;
    int h;
    int cstep;
    int outw;
    int outh;
    int outcstep;
    int pad_top;
    int pad_left;
    int crop_x;
    int crop_y;
    int channels;
    int alphaw;
    int alphah;
} p;
#else
layout (push_constant) uniform parameter
{
    int w;
    int h;
    int cstep;
    int outw;
    int outh;
    int outcstep;
    int offset_x;
    int gx_max;
    int crop_x;
    int crop_y;
    int channels;
    int alphaw;
    int alphah;
} p;
#endif

// The pixel strips: the uploaded input (in the blob storage unless it is bytes) and the output
// (bytes, or fp32 whatever the blob storage, so that rounding happens once, at the download).
#if OV_STORAGE == 2
#define STRIP_IN_T uint8_t
#define STRIP_OUT_T uint8_t
#else
#define STRIP_IN_T sfp
#define STRIP_OUT_T float
#endif

#if OV_POST == 0
layout (binding = 0) readonly buffer bottom_blob { STRIP_IN_T strip_data[]; };
#if OV_TTA == 0
layout (binding = 1) writeonly buffer top_blob { sfp top_data[]; };
layout (binding = 2) writeonly buffer alpha_blob { sfp alpha_data[]; };
#else
layout (binding = 1) writeonly buffer top_blob0 { sfp top_data0[]; };
layout (binding = 2) writeonly buffer top_blob1 { sfp top_data1[]; };
layout (binding = 3) writeonly buffer top_blob2 { sfp top_data2[]; };
layout (binding = 4) writeonly buffer top_blob3 { sfp top_data3[]; };
layout (binding = 5) writeonly buffer top_blob4 { sfp top_data4[]; };
layout (binding = 6) writeonly buffer top_blob5 { sfp top_data5[]; };
layout (binding = 7) writeonly buffer top_blob6 { sfp top_data6[]; };
layout (binding = 8) writeonly buffer top_blob7 { sfp top_data7[]; };
layout (binding = 9) writeonly buffer alpha_blob { sfp alpha_data[]; };
#endif
#else
#if OV_TTA == 0
layout (binding = 0) readonly buffer bottom_blob { sfp bottom_data[]; };
layout (binding = 1) readonly buffer alpha_blob { sfp alpha_data[]; };
layout (binding = 2) writeonly buffer top_blob { STRIP_OUT_T strip_data[]; };
#else
layout (binding = 0) readonly buffer bottom_blob0 { sfp bottom_data0[]; };
layout (binding = 1) readonly buffer bottom_blob1 { sfp bottom_data1[]; };
layout (binding = 2) readonly buffer bottom_blob2 { sfp bottom_data2[]; };
layout (binding = 3) readonly buffer bottom_blob3 { sfp bottom_data3[]; };
layout (binding = 4) readonly buffer bottom_blob4 { sfp bottom_data4[]; };
layout (binding = 5) readonly buffer bottom_blob5 { sfp bottom_data5[]; };
layout (binding = 6) readonly buffer bottom_blob6 { sfp bottom_data6[]; };
layout (binding = 7) readonly buffer bottom_blob7 { sfp bottom_data7[]; };
layout (binding = 8) readonly buffer alpha_blob { sfp alpha_data[]; };
layout (binding = 9) writeonly buffer top_blob { STRIP_OUT_T strip_data[]; };
#endif
#endif

// Where byte b of pixel (x, y) lives in the strip of width sw and channel step cs.
int StripIndex(int x, int y, int b, int sw, int cs)
{
#if OV_STORAGE == 2
    return (y * sw + x) * p.channels + b;
#else
    return b * cs + y * sw + x;
#endif
}

// The pixel byte that holds network channel q.
int ByteOfChannel(int q)
{
    int b = p.channels == 4 ? 2 - q : q;
    return bgr == 1 ? 2 - b : b;
}

#if OV_POST == 0

float ReadStrip(int x, int y, int b)
{
#if OV_STORAGE == 2
    return float(uint(strip_data[StripIndex(x, y, b, p.w, p.cstep)]));
#else
    return float(strip_data[StripIndex(x, y, b, p.w, p.cstep)]);
#endif
}

void main()
{
    int gx = int(gl_GlobalInvocationID.x);
    int gy = int(gl_GlobalInvocationID.y);
    int gz = int(gl_GlobalInvocationID.z);
    if (gx >= p.outw || gy >= p.outh || gz >= 3)
        return;

    int sx = clamp(p.crop_x + gx - p.pad_left, 0, p.w - 1);
    int sy = clamp(p.crop_y + gy - p.pad_top, 0, p.h - 1);
    float v = ReadStrip(sx, sy, ByteOfChannel(gz)) * (1.0 / 255.0);

    int plane = gz * p.outcstep;
#if OV_TTA == 0
    top_data[plane + gy * p.outw + gx] = sfp(v);
#else
    int W = p.outw;
    int H = p.outh;
    top_data0[plane + gy * W + gx] = sfp(v);
    top_data1[plane + gy * W + (W - 1 - gx)] = sfp(v);
    top_data2[plane + (H - 1 - gy) * W + gx] = sfp(v);
    top_data3[plane + (H - 1 - gy) * W + (W - 1 - gx)] = sfp(v);
    top_data4[plane + gx * H + gy] = sfp(v);
    top_data5[plane + gx * H + (H - 1 - gy)] = sfp(v);
    top_data6[plane + (W - 1 - gx) * H + gy] = sfp(v);
    top_data7[plane + (W - 1 - gx) * H + (H - 1 - gy)] = sfp(v);
#endif

    if (p.channels == 4 && gz == 0)
    {
        int ax = gx - p.pad_left;
        int ay = gy - p.pad_top;
        if (ax >= 0 && ay >= 0 && ax < p.alphaw && ay < p.alphah)
            alpha_data[ay * p.alphaw + ax] = sfp(ReadStrip(sx, sy, 3));
    }
}

#else

#if OV_TTA == 0
float NetworkValue(int q, int x, int y)
{
    return float(bottom_data[q * p.cstep + y * p.w + x]);
}
#else
float NetworkValue(int q, int x, int y)
{
    int W = p.w;
    int H = p.h;
    int plane = q * p.cstep;
    float s = float(bottom_data0[plane + y * W + x]);
    s += float(bottom_data1[plane + y * W + (W - 1 - x)]);
    s += float(bottom_data2[plane + (H - 1 - y) * W + x]);
    s += float(bottom_data3[plane + (H - 1 - y) * W + (W - 1 - x)]);
    s += float(bottom_data4[plane + x * H + y]);
    s += float(bottom_data5[plane + x * H + (H - 1 - y)]);
    s += float(bottom_data6[plane + (W - 1 - x) * H + y]);
    s += float(bottom_data7[plane + (W - 1 - x) * H + (H - 1 - y)]);
    return s * 0.125;
}
#endif

void main()
{
    int gx = int(gl_GlobalInvocationID.x);
    int gy = int(gl_GlobalInvocationID.y);
    int b = int(gl_GlobalInvocationID.z);
    // The tile's content: its enlarged pixels without the margin, never past the strip.
    if (gx >= p.gx_max || gx >= p.w - 2 * p.crop_x || gy >= p.outh || gy >= p.h - 2 * p.crop_y ||
        b >= p.channels)
        return;

    float v;
    if (b == 3)
    {
        int ax = min(gx, p.alphaw - 1);
        int ay = min(gy, p.alphah - 1);
        v = float(alpha_data[ay * p.alphaw + ax]) + 0.5;
    }
    else
    {
        int q = ByteOfChannel(b);
        v = NetworkValue(q, gx + p.crop_x, gy + p.crop_y) * 255.0 + 0.5;
    }

    int i = StripIndex(p.offset_x + gx, gy, b, p.outw, p.outcstep);
#if OV_STORAGE == 2
    strip_data[i] = uint8_t(uint(clamp(v, 0.0, 255.0)));
#else
    strip_data[i] = v;
#endif
}

#endif
