// A drop's corner, already in view space, pulled out into a streak: a little wider and much
// taller than the quad it came as, then projected by the scene's Proj.
#define COMPILE_TARGET vs_1_1
float4x4 Proj;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
    float2 uv : TEXCOORD0;
};
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0, float2 corner : TEXCOORD0) {
    VS_OUT o;
    float3 p = pos.xyz;
    p.x += (corner.x - 0.5) * 0.6;
    p.y += (corner.y - 0.5) * 24.0;
    o.pos = mul(float4(p, 1), Proj);
    o.col = col;
    o.uv = corner;
    return o;
}
