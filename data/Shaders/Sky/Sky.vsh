// Sky vertices: position and a normal facing the centre. The colour is 0.5 minus half the
// normal: the side lying towards +X is (1, 0.5, 0.5), towards -Y (0.5, 0, 0.5), and so on.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 View;
float4x4 Proj;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
};
VS_OUT main(float4 pos : POSITION, float3 normal : NORMAL) {
    VS_OUT o;
    float4 world = mul(float4(pos.xyz, 1), World);
    o.pos = mul(mul(world, View), Proj);
    float3 n = normalize(mul(float4(normal, 0), World).xyz);
    o.col = float4(0.5 - 0.5 * n, 1);
    return o;
}
