// Car vertices: position, normal and colour. Matrices are stored as the engine keeps them, so a
// point multiplies them from the left. The sun and the sky are the track's, with a little more
// light on the paint's upper faces so that the body reads against the asphalt. The eye's ray
// mirrored about the normal goes to Car.psh with how much of the surroundings the body
// reflects there: a clear coat's share, little head-on and much at a glancing angle.
#define COMPILE_TARGET vs_2_0
float4x4 World;
float4x4 ViewProj;
float3 CamPos;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
    float4 reflection : TEXCOORD0;
};
VS_OUT main(float4 pos : POSITION, float3 normal : NORMAL, float4 col : COLOR0) {
    VS_OUT o;
    float4 world = mul(float4(pos.xyz, 1), World);
    o.pos = mul(world, ViewProj);
    float3 n = mul(float4(normal, 0), World).xyz;
    float len = length(n);
    n = len > 0.0001 ? n / len : float3(0, 1, 0);
    float3 sun = normalize(float3(-0.45, 0.8, -0.4));
    float lit = saturate(dot(n, sun));
    float sky = 0.5 + 0.5 * n.y;
    o.col = float4(saturate(col.rgb * (0.35 + 0.3 * sky + 0.55 * lit)), 1);
    float3 toEye = CamPos - world.xyz;
    float eyeLength = length(toEye);
    float3 eye = eyeLength > 0.0001 ? toEye / eyeLength : n;
    float facing = dot(n, eye);
    // Both faces are drawn: a face seen from behind mirrors with its normal turned round.
    n = facing < 0 ? -n : n;
    facing = abs(facing);
    float glancing = 1 - facing;
    float share = 0.12 + 0.5 * glancing * glancing * glancing;
    o.reflection = float4(2 * facing * n - eye, share);
    return o;
}
