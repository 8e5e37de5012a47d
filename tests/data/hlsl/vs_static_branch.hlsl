float4x4 WorldViewProj;
bool UseVertexColour;
float4 Diffuse;
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0) {
    VS_OUT o;
    o.pos = mul(pos, WorldViewProj);
    if (UseVertexColour)
        o.col = col;
    else
        o.col = Diffuse;
    return o;
}
