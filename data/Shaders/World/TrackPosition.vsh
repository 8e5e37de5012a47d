// Static world vertices seen from a directional light's shadow camera ("View" and "ViewProj"
// are the shadow camera's while the bounds are measured): the clip position, and the point in
// the camera's view space for TrackPosition.psh.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 View;
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float3 view : TEXCOORD0;
};
float4 Place(float4 p, float4 row0, float4 row1, float4 row2) {
    return float4(dot(row0, p), dot(row1, p), dot(row2, p), 1);
}
#ifdef INSTANCED
VS_OUT main(float4 pos : POSITION, float4 row0 : TEXCOORD1, float4 row1 : TEXCOORD2,
            float4 row2 : TEXCOORD3, float4 row3 : TEXCOORD4) {
#else
VS_OUT main(float4 pos : POSITION) {
    float4x4 rows = transpose(World);
    float4 row0 = rows[0];
    float4 row1 = rows[1];
    float4 row2 = rows[2];
#endif
    VS_OUT o;
    float4 world = Place(float4(pos.xyz, 1), row0, row1, row2);
    o.pos = mul(world, ViewProj);
    o.view = mul(world, View).xyz;
    return o;
}
