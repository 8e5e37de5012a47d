// vs_1_1: position through one matrix, colour through.
float4x4 WorldViewProj;
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(VS_IN i) {
    VS_OUT o;
    o.pos = mul(i.pos, WorldViewProj);
    o.col = i.col;
    return o;
}
