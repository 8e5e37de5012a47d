// Car vertices for the deferred renderer's buffers (World\TrackFill.psh writes them): placed as
// Car.vsh places them, with the unlit vertex colour, the world normal and the view depth (the
// clip w of the perspective).
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
    float3 normal : TEXCOORD0;
    float depth : TEXCOORD1;
};
VS_OUT main(float4 pos : POSITION, float3 normal : NORMAL, float4 col : COLOR0) {
    VS_OUT o;
    float4 world = mul(float4(pos.xyz, 1), World);
    o.pos = mul(world, ViewProj);
    float3 n = mul(float4(normal, 0), World).xyz;
    float len = length(n);
    o.normal = len > 0.0001 ? n / len : float3(0, 1, 0);
    o.col = float4(col.rgb, 1);
    o.depth = o.pos.w;
    return o;
}
