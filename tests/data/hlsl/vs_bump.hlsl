float4x4 World;
float4x4 ViewProj;
float3 LightPos;
float3 EyePos;
struct VS_IN { float4 pos : POSITION; float3 n : NORMAL; float3 t : TANGENT; float3 b : BINORMAL; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; float3 light : TEXCOORD1; float3 eye : TEXCOORD2; };
VS_OUT main(VS_IN i) {
    VS_OUT o;
    float4 w = mul(i.pos, World);
    o.pos = mul(w, ViewProj);
    float3x3 toTangent = float3x3(i.t, i.b, i.n);
    o.light = mul(toTangent, LightPos - w.xyz);
    o.eye = mul(toTangent, EyePos - w.xyz);
    o.uv = i.uv;
    return o;
}
