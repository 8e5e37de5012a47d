float4x4 WorldViewProj;
float PointScale;
struct VS_OUT { float4 pos : POSITION; float size : PSIZE; float4 col : COLOR0; };
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0) {
    VS_OUT o;
    o.pos = mul(pos, WorldViewProj);
    o.size = PointScale / o.pos.w;
    o.col = col;
    return o;
}
