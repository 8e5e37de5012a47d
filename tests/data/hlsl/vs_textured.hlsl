#define COMPILE_TARGET vs_1_1
float4x4 World : register(c0);
float4x4 ViewProj : register(c4);
float4 TexScale;
struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };
VS_OUT main(float4 pos : POSITION, float2 uv : TEXCOORD0, float4 col : COLOR0) {
    VS_OUT o;
    o.pos = mul(mul(pos, World), ViewProj);
    o.uv = uv * TexScale.xy + TexScale.zw;
    o.col = col;
    return o;
}
