// The dome's vertices: placed by World and ViewProj; the direction from the dome's centre goes
// to the pixel shader, which colours the sky by it.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float3 dir : TEXCOORD0;
};
VS_OUT main(float4 pos : POSITION) {
    VS_OUT o;
    float4 world = mul(float4(pos.xyz, 1), World);
    o.pos = mul(world, ViewProj);
    o.dir = pos.xyz;
    return o;
}
