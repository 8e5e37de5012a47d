sampler2D Diffuse : register(s0);
sampler2D LightMap : register(s1);
float4 main(float2 uv0 : TEXCOORD0, float2 uv1 : TEXCOORD1) : COLOR {
    return tex2D(Diffuse, uv0) * tex2D(LightMap, uv1) * 2;
}
