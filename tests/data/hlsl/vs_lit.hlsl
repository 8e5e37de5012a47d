float4x4 World;
float4x4 ViewProj;
float3 LightDir;
float4 LightColor;
float4 Ambient;
struct VS_IN { float4 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 diffuse : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(VS_IN i) {
    VS_OUT o;
    float4 world = mul(i.pos, World);
    o.pos = mul(world, ViewProj);
    float3 n = normalize(mul(i.normal, (float3x3)World));
    o.diffuse = saturate(dot(n, -LightDir)) * LightColor + Ambient;
    o.uv = i.uv;
    return o;
}
