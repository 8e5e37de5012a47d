float4x4 WorldViewProj;
float4x4 TexProj;
struct VS_OUT { float4 pos : POSITION; float4 proj : TEXCOORD0; float4 col : COLOR1; };
VS_OUT main(float4 pos : POSITION, float4 col : COLOR1) {
    VS_OUT o;
    o.pos = mul(pos, WorldViewProj);
    o.proj = mul(pos, TexProj);
    o.col = col;
    return o;
}
