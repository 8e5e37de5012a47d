// Mesh vertices: position, normal and colour. Matrices are stored as the engine keeps them, so
// a point multiplies them from the left. The colour is the vertex colour plus the variable
// "Colour": a mesh without vertex colours reads them as black and takes "Colour" from its
// owner. A vertex without a normal is lit as if it faced the light.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProjection;
float4 Colour;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
};
VS_OUT main(float4 pos : POSITION, float3 normal : NORMAL, float4 col : COLOR0) {
    VS_OUT o;
    float4 world = mul(float4(pos.xyz, 1), World);
    o.pos = mul(world, ViewProjection);
    float3 n = mul(float4(normal, 0), World).xyz;
    float len = length(n);
    float3 light = normalize(float3(0.3, 0.8, 0.5));
    float lit = len > 0.0001 ? saturate(dot(n / len, light)) : 1.0;
    o.col = float4(saturate(col.rgb + Colour.rgb) * (0.35 + 0.65 * lit), 1);
    return o;
}
