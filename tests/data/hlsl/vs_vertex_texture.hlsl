// A vertex sampler: Direct3D sampler 257.
float4x4 WorldViewProj;
sampler2D HeightMap : register(s1);
struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VS_OUT main(float4 pos : POSITION, float2 uv : TEXCOORD0) {
    VS_OUT o;
    float h = tex2Dlod(HeightMap, float4(uv, 0, 0)).r;
    o.pos = mul(pos + float4(0, h, 0, 0), WorldViewProj);
    o.uv = uv;
    return o;
}
