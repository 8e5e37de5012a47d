// The arrow's vertices: placed by the mesh's World and the arrow camera's ViewProj, orange lit
// by one fixed light from above and in front.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
};
VS_OUT main(float4 pos : POSITION, float3 normal : NORMAL) {
    VS_OUT o;
    float4 world = mul(float4(pos.xyz, 1), World);
    o.pos = mul(world, ViewProj);
    float3 n = normalize(mul(float4(normal, 0), World).xyz);
    float3 light = normalize(float3(0.3, 0.8, 0.5));
    float lit = saturate(dot(n, light));
    o.col = float4(float3(1.0, 0.55, 0.1) * (0.45 + 0.55 * lit), 1);
    return o;
}
