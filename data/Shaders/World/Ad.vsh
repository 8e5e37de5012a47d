// Advertising board faces: position, normal, colour and the picture's texture coordinates,
// lit by the track's sun and sky (World\Track.vsh) so that a board sits in the scene; the
// world position goes on for the clip planes. Matrices are stored as the engine keeps them, so
// a point multiplies them from the left.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
    float4 world : TEXCOORD0;
    float2 uv : TEXCOORD1;
};
VS_OUT main(float4 pos : POSITION, float3 normal : NORMAL, float4 col : COLOR0,
            float2 uv : TEXCOORD0) {
    VS_OUT o;
    float4 world = mul(float4(pos.xyz, 1), World);
    o.pos = mul(world, ViewProj);
    o.world = world;
    float3 n = normalize(mul(float4(normal, 0), World).xyz);
    float3 sun = normalize(float3(-0.45, 0.8, -0.4));
    float lit = saturate(dot(n, sun));
    float sky = 0.5 + 0.5 * n.y;
    // A little brighter than the track: a board is printed to be seen.
    o.col = float4(col.rgb * (0.45 + 0.25 * sky + 0.45 * lit), 1);
    o.uv = uv;
    return o;
}
