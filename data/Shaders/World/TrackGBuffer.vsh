// Track vertices for the one-target deferred renderer's buffers: placed as Track.vsh places
// them, with the unlit vertex colour, the world normal, and where the point is on screen in
// this frame and was in the last ("PrevViewProj"), both as texture coordinates through
// "MotionScaleBias". Instanced, the world matrix comes row by row with the instance.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
float4x4 PrevViewProj;
float4x4 MotionScaleBias;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
    float3 normal : TEXCOORD0;
    float4 now : TEXCOORD1;
    float4 before : TEXCOORD2;
};
float4 Place(float4 p, float4 row0, float4 row1, float4 row2) {
    return float4(dot(row0, p), dot(row1, p), dot(row2, p), 1);
}
#ifdef INSTANCED
VS_OUT main(float4 pos : POSITION, float3 normal : NORMAL, float4 col : COLOR0,
            float4 row0 : TEXCOORD1, float4 row1 : TEXCOORD2, float4 row2 : TEXCOORD3,
            float4 row3 : TEXCOORD4) {
#else
VS_OUT main(float4 pos : POSITION, float3 normal : NORMAL, float4 col : COLOR0) {
    float4x4 rows = transpose(World);
    float4 row0 = rows[0];
    float4 row1 = rows[1];
    float4 row2 = rows[2];
#endif
    VS_OUT o;
    float4 world = Place(float4(pos.xyz, 1), row0, row1, row2);
    o.pos = mul(world, ViewProj);
    o.normal = normalize(Place(float4(normal, 0), row0, row1, row2).xyz);
    o.col = float4(col.rgb, 1);
    o.now = mul(o.pos, MotionScaleBias);
    o.before = mul(mul(world, PrevViewProj), MotionScaleBias);
    return o;
}
