// The light volumes of the deferred renderer's light pass and of its composition. FULLSCREEN:
// the screen quad, whose positions are already clip coordinates. Else the unit sphere or the
// box from z = 0 to z = -1, scaled by "LightTransform" (a sphere's radius in xyz; a cone's half
// spread angles in xy and its range in z, w = 0 for both) and placed by the volume matrix
// "World"; INSTANCED takes both from the instance record (texture coordinates 5 to 7, the
// tangent and the binormal: a vertex has eight texture coordinates) and the light's constants
// from coordinates 0 to 4. The pixel shader gets the clip position to find its buffer texel.
#define COMPILE_TARGET vs_2_0
float4x4 World;
float4 LightTransform;
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float4 clip : TEXCOORD0;
#ifdef INSTANCED
    float4 light0 : TEXCOORD1;
    float4 light1 : TEXCOORD2;
    float4 light2 : TEXCOORD3;
    float4 light3 : TEXCOORD4;
    float4 light4 : TEXCOORD5;
#endif
};
float3 Scale(float3 p, float4 scale) {
    // A cone's box widens to cover the spread at its far end; the volume matrix turns the box's
    // z axis against the light's direction, so the box reaches along -z.
    float3 cone = float3(p.xy * scale.z * sin(scale.xy) / cos(scale.xy), -p.z * scale.z);
    return scale.x == scale.z ? p * scale.xyz : cone;
}
#ifdef INSTANCED
VS_OUT main(float3 pos : POSITION, float4 c0 : TEXCOORD0, float4 c1 : TEXCOORD1,
            float4 c2 : TEXCOORD2, float4 c3 : TEXCOORD3, float4 c4 : TEXCOORD4,
            float4 row0 : TEXCOORD5, float4 row1 : TEXCOORD6, float4 row2 : TEXCOORD7,
            float4 row3 : TANGENT, float4 scale : BINORMAL) {
    VS_OUT o;
    float4 local = float4(Scale(pos, scale), 1);
    float4 world = float4(dot(row0, local), dot(row1, local), dot(row2, local), 1);
    o.pos = mul(world, ViewProj);
    o.light0 = c0;
    o.light1 = c1;
    o.light2 = c2;
    o.light3 = c3;
    o.light4 = c4;
#else
VS_OUT main(float3 pos : POSITION) {
    VS_OUT o;
#ifdef FULLSCREEN
    o.pos = float4(pos.xy, 0.5, 1);
#else
    float4x4 rows = transpose(World);
    float4 local = float4(Scale(pos, LightTransform), 1);
    float4 world = float4(dot(rows[0], local), dot(rows[1], local), dot(rows[2], local), 1);
    o.pos = mul(world, ViewProj);
#endif
#endif
    o.clip = o.pos;
    return o;
}
