// Water and mirror vertices: placed and lit as the track's, with the clip position passed on
// as well, from which the pixel shader finds the pixel's place in the screen-sized reflection.
// Matrices are stored as the engine keeps them, so a point multiplies them from the left. The
// sun comes from above and the south-west; the sky's ambient keeps the shaded faces readable. Instanced, the object's world matrix comes
// row by row with the instance (texture coordinates 1 to 4) instead of from "World".
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
    float4 world : TEXCOORD0;  // where the pixel is: mirrored views cut by it
    float4 screen : TEXCOORD1;
};
// The placement by the rows of the engine's matrix, the same arithmetic either way, so that
// instanced and single draws put every vertex on the same spot.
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
    o.world = world;
    o.screen = o.pos;
    float3 n = normalize(Place(float4(normal, 0), row0, row1, row2).xyz);
    float3 sun = normalize(float3(-0.45, 0.8, -0.4));
    float lit = saturate(dot(n, sun));
    float sky = 0.5 + 0.5 * n.y;
    o.col = float4(col.rgb * (0.30 + 0.25 * sky + 0.55 * lit), 1);
    return o;
}
