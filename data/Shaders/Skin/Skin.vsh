// Skinned vertices: position, bone index, normal and texture coordinate. "WorldArray" holds one
// matrix per bone, world x bone, stored as the engine keeps matrices, so a point multiplies them
// from the left. A bone index past the array takes its last matrix rather than reading beyond
// it. The demo data has no textures: the coordinate (u, v) gives the colour (u, v, 1 - u).
#define COMPILE_TARGET vs_2_0
float4x4 ViewProjection;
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
    o.pos = mul(world, ViewProjection);
    float3 n = mul(float4(normal, 0), placement).xyz;
    float len = length(n);
    float3 light = normalize(float3(0.3, 0.8, 0.5));
    float lit = len > 0.0001 ? saturate(dot(n / len, light)) : 1.0;
    o.col = float4(float3(uv.x, uv.y, 1.0 - uv.x) * (0.35 + 0.65 * lit), 1);
    return o;
}
