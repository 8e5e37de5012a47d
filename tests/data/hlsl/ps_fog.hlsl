sampler2D Tex0;
float4 FogColor;
float4 main(float2 uv : TEXCOORD0, float fog : FOG) : COLOR {
    float4 c = tex2D(Tex0, uv);
    return float4(lerp(FogColor.rgb, c.rgb, fog), c.a);
}
