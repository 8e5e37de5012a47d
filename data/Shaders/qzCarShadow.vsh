// A corner of a shadow box, already in world space, projected by the scene's ViewProj; its
// colour and its texture matrix (four rows) pass on to every pixel of the box.
#define COMPILE_TARGET vs_2_0
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float4 colour : COLOR0;
    float4 row0 : TEXCOORD0;
    float4 row1 : TEXCOORD1;
    float4 row2 : TEXCOORD2;
    float4 row3 : TEXCOORD3;
    float4 clip : TEXCOORD4;
};
VS_OUT main(float3 pos : POSITION, float4 colour : COLOR0, float4 row0 : TEXCOORD0,
            float4 row1 : TEXCOORD1, float4 row2 : TEXCOORD2, float4 row3 : TEXCOORD3) {
    VS_OUT o;
    o.pos = mul(float4(pos, 1), ViewProj);
    o.clip = o.pos;
    o.colour = colour;
    o.row0 = row0;
    o.row1 = row1;
    o.row2 = row2;
    o.row3 = row3;
    return o;
}
