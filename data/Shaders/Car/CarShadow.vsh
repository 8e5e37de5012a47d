// Car vertices seen from a light's shadow camera ("ViewProj" is the shadow camera's while the
// shadow passes draw): the clip position, and z and w for World\TrackShadow.psh.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float2 depth : TEXCOORD0;
};
VS_OUT main(float4 pos : POSITION) {
    VS_OUT o;
    o.pos = mul(mul(float4(pos.xyz, 1), World), ViewProj);
    o.depth = o.pos.zw;
    return o;
}
