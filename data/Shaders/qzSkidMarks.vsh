// A skid mark's vertex: already in world space ("World" is the identity), placed by the scene's
// ViewProj; the texture coordinates run across the mark (u) and along it (v).
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
};
VS_OUT main(float4 pos : POSITION, float2 uv : TEXCOORD0) {
    VS_OUT o;
    o.pos = mul(mul(float4(pos.xyz, 1), World), ViewProj);
    o.uv = uv;
    return o;
}
