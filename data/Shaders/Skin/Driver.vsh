// Skinned vertices in the racing scene: as Skin.vsh, with the scene camera's "ViewProj" and the
// track's sun and sky (as Car.vsh). The coordinate (u, v) gives the colour (u, v, 1 - u).
#define COMPILE_TARGET vs_2_0
float4x4 ViewProj;
float4x4 WorldArray[60];
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
};
VS_OUT main(float4 pos : POSITION, float bone : BLENDINDICES, float3 normal : NORMAL,
            float2 uv : TEXCOORD0) {
    VS_OUT o;
    float4x4 placement = WorldArray[(int)clamp(bone, 0.0, 59.0)];
    float4 world = mul(float4(pos.xyz, 1), placement);
    o.pos = mul(world, ViewProj);
    float3 n = mul(float4(normal, 0), placement).xyz;
    float len = length(n);
    n = len > 0.0001 ? n / len : float3(0, 1, 0);
    float3 sun = normalize(float3(-0.45, 0.8, -0.4));
    float lit = saturate(dot(n, sun));
    float sky = 0.5 + 0.5 * n.y;
    o.col = float4(saturate(float3(uv.x, uv.y, 1.0 - uv.x) * (0.35 + 0.3 * sky + 0.55 * lit)), 1);
    return o;
}
