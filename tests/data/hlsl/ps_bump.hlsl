// ps_2_0: a normal map lit per pixel.
sampler2D DiffuseMap;
sampler2D NormalMap;
float4 LightColor;
float SpecularPower;
struct PS_IN { float2 uv : TEXCOORD0; float3 light : TEXCOORD1; float3 eye : TEXCOORD2; };
float4 main(PS_IN i) : COLOR {
    float3 n = normalize(tex2D(NormalMap, i.uv).xyz * 2 - 1);
    float3 l = normalize(i.light);
    float3 h = normalize(l + normalize(i.eye));
    float diffuse = saturate(dot(n, l));
    float specular = pow(saturate(dot(n, h)), SpecularPower);
    return tex2D(DiffuseMap, i.uv) * diffuse * LightColor + specular;
}
