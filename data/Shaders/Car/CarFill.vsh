// Car vertices for the deferred renderer's buffers (World\TrackFill.psh writes them): placed as
// Car.vsh places them, with the unlit vertex colour, the world normal, the view depth (the
// clip w of the perspective) and, as Car.vsh gives it, the eye's ray mirrored about the normal
// with the body's reflecting share (REFLECTING: the colour target mixes the mirrored
// surroundings in).
#define COMPILE_TARGET vs_2_0
float4x4 World;
float4x4 ViewProj;
float3 CamPos;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
    float3 normal : TEXCOORD0;
    float depth : TEXCOORD1;
    float4 reflection : TEXCOORD2;
};
VS_OUT main(float4 pos : POSITION, float3 normal : NORMAL, float4 col : COLOR0) {
    VS_OUT o;
    float4 world = mul(float4(pos.xyz, 1), World);
    o.pos = mul(world, ViewProj);
    float3 n = mul(float4(normal, 0), World).xyz;
    float len = length(n);
    o.normal = len > 0.0001 ? n / len : float3(0, 1, 0);
    o.col = float4(col.rgb, 1);
    o.depth = o.pos.w;
    float3 toEye = CamPos - world.xyz;
    float eyeLength = length(toEye);
    float3 eye = eyeLength > 0.0001 ? toEye / eyeLength : o.normal;
    float facing = dot(o.normal, eye);
    float3 m = facing < 0 ? -o.normal : o.normal;
    facing = abs(facing);
    float glancing = 1 - facing;
    o.reflection = float4(2 * facing * m - eye, 0.12 + 0.5 * glancing * glancing * glancing);
    return o;
}
