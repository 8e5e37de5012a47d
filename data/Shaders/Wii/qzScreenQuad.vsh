// The full-screen quad of the one-target deferred renderer: positions already in clip space,
// and the texture coordinate of the pixel's texel in every screen-sized buffer.
#define COMPILE_TARGET vs_2_0
struct VS_OUT {
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
};
VS_OUT main(float3 pos : POSITION) {
    VS_OUT o;
    o.pos = float4(pos.xy, 0, 1);
    o.uv = float2(pos.x * 0.5 + 0.5, 0.5 - pos.y * 0.5);
    return o;
}
