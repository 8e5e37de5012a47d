// Track vertices: position, normal and colour. Matrices are stored as the engine keeps them, so
// a point multiplies them from the left. The sun comes from above and the south-west; the
// sky's ambient keeps the shaded faces readable.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProjection;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
};
VS_OUT main(float4 pos : POSITION, float3 normal : NORMAL, float4 col : COLOR0) {
    VS_OUT o;
    float4 world = mul(float4(pos.xyz, 1), World);
    o.pos = mul(world, ViewProjection);
    float3 n = normalize(mul(float4(normal, 0), World).xyz);
    float3 sun = normalize(float3(-0.45, 0.8, -0.4));
    float lit = saturate(dot(n, sun));
    float sky = 0.5 + 0.5 * n.y;
    o.col = float4(col.rgb * (0.30 + 0.25 * sky + 0.55 * lit), 1);
    return o;
}
