// A decal vertex: already in world space, placed by the scene's ViewProj; its colour and its
// place in the decal texture pass through.
#define COMPILE_TARGET vs_1_1
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};
VS_OUT main(float4 pos : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0) {
    VS_OUT o;
    o.pos = mul(float4(pos.xyz, 1), ViewProj);
    o.colour = colour;
    o.uv = uv;
    return o;
}
